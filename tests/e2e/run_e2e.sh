#!/bin/bash
# Starts the built program with a settings file for a one-question battle of four level-5
# computers, starts the battle with Space, watches the battle screen come and go, closes
# the window from its menu and checks the exit status and the saved settings. Then: a
# second start exits 0 while the first runs, SIGTERM saves, SIGKILL at any moment leaves
# a whole settings file.
set -uo pipefail
prog="$1"
test_name=e2e
source "$(dirname "$0")/../support/x11.sh"
make_work
start_x_server
private_home
ini="$settings"
{
  printf '[Preferences]\nBattleQueses=1\n'
  cat "$four_computers"
  printf 'Left=40\nTop=60\n'
} >"$ini"

main_window() { window_id "ＫＷＩＺＯＲＡ"; }
has_main() { has_window "ＫＷＩＺＯＲＡ"; }
no_main() { no_window "ＫＷＩＺＯＲＡ"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# Opens the window's first menu and waits until its popup is shown: on a busy machine
# keys sent before it would go to the window instead.
visible_windows() { xdotool search --onlyvisible --pid "$1" "" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows "$pid")" -gt "$1" ]; }
open_first_menu() {
  local before
  before="$(visible_windows "$pid")"
  xdotool mousemove $((X + 30)) $((Y + 8)) click 1
  until_ok 10 more_windows_than "$before" || fail "the menu did not open"
  sleep 0.2
}

"$prog" >"$work/out1" 2>&1 &
pid=$!
until_ok 20 has_main || fail "no window"
wid="$(main_window)"
read_geometry "$wid"
[ "$WIDTH" -eq 765 ] || fail "window width $WIDTH, not 765"
until_ok 10 shows_entry || fail "entry screen not shown: $(screen_probe)"

# A second start brings the first to the front and exits 0.
"$prog" >"$work/out2" 2>&1
[ $? -eq 0 ] || fail "second start did not exit 0"
kill -0 $pid || fail "first instance died"

xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key --window "$wid" space
until_ok 20 shows_battle || fail "battle screen did not appear: $(screen_probe)"
import -window root "$work/battle.png" 2>/dev/null
until_ok 90 shows_entry || fail "entry screen did not come back"

# Close from the menu: open "G・ゲーム", Up wraps to its last item "Q・終了", Return.
open_first_menu
xdotool key Up Return
until_ok 20 gone $pid || fail "did not quit"
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
grep -qx "BattleQueses = 1" "$ini" || fail "settings not saved: $(cat "$ini")"
grep -qx "ManualPlayer0 = 0" "$ini" || fail "players not saved"
grep -qx "ComLevel3 = 5" "$ini" || fail "levels not saved"
[ "$(wc -l <"$ini")" -eq 21 ] || fail "settings file has $(wc -l <"$ini") lines"

# SIGTERM ends it in order and saves.
sed -i 's/^BattleQueses = 1$/BattleQueses = 2/' "$ini"
"$prog" >"$work/out3" 2>&1 &
pid=$!
until_ok 20 has_main || fail "no window after restart"
kill -TERM $pid
wait $pid
status=$?
[ $status -eq 0 ] || fail "SIGTERM exit status $status"
grep -qx "BattleQueses = 2" "$ini" || fail "SIGTERM did not save"

# SIGTERM while the game shows a box: the program waits for the box, then ends in order.
"$prog" >"$work/out4" 2>&1 &
pid=$!
until_ok 20 has_main || fail "no window (box)"
wid="$(main_window)"
read_geometry "$wid"
box_id() { window_id "$box_title"; }
has_box() { has_window "$box_title"; }
# "G・ゲーム", Right twice to "H・ヘルプ", Up twice to "Q・問題ファイルの情報" (separators are skipped).
open_first_menu
xdotool key Right Right Up Up Return
until_ok 20 has_box || fail "the information box did not open"
kill -TERM $pid
sleep 1
kill -0 $pid 2>/dev/null || fail "quit while its box was still open"
# Press its one button "ＯＫ", at the box's lower right.
read_geometry "$(box_id)" BOX_
xdotool mousemove $((BOX_X + BOX_WIDTH - 50)) $((BOX_Y + BOX_HEIGHT - 22)) click 1
until_ok 20 gone $pid || fail "did not end after the box was closed"
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status after the box"

# SIGKILL at any moment, also during a save, leaves a whole file.
for delay in 0.05 0.3 0.6 1.0; do
  "$prog" >/dev/null 2>&1 &
  pid=$!
  until_ok 20 has_main || fail "no window (kill loop)"
  kill -TERM $pid
  sleep "$delay"
  # By job, not by pid: a game that ended on the SIGTERM may have left its pid to another
  # process by now.
  kill -KILL %% 2>/dev/null
  wait $pid 2>/dev/null
  until_ok 10 no_main || fail "window left after SIGKILL"
  [ "$(wc -l <"$ini")" -eq 21 ] || fail "settings file torn after SIGKILL: $(cat "$ini")"
  head -1 "$ini" | grep -q "ＫＷＩＺＯＲＡ 情報記録ファイル" || fail "settings file torn"
done
echo "e2e: 1 passed, 0 failed"
