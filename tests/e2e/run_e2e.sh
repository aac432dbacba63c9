#!/bin/bash
# Starts the built program with a settings file for a one-question battle of four level-5
# computers, starts the battle with Space, watches the battle screen come and go, closes
# the window from its menu and checks the exit status and the saved settings. Then: a
# second start exits 0 while the first runs, SIGTERM saves, SIGKILL at any moment leaves
# a whole settings file.
set -uo pipefail
prog="$1"
work="$(mktemp -d)"
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME/.config/TOBARU" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ini="$HOME/.config/TOBARU/KWIZORA.ini"
cat >"$ini" <<'INI'
[Preferences]
BattleQueses=1
[ExitStates]
Left=40
Top=60
ManualPlayer0=0
ComLevel0=5
ManualPlayer1=0
ComLevel1=5
ManualPlayer2=0
ComLevel2=5
ManualPlayer3=0
ComLevel3=5
INI

test_name=e2e
source "$(dirname "$0")/../support/shell.sh"

window_id() { xdotool search --name "ＫＷＩＺＯＲＡ" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_id)" ]; }
no_window() { [ -z "$(window_id)" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# The colour of one screen pixel as "r,g,b".
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1
}
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }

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
until_ok 20 has_window || fail "no window"
wid="$(window_id)"
eval "$(xdotool getwindowgeometry --shell "$wid")"   # X, Y, WIDTH, HEIGHT
[ "$WIDTH" -eq 765 ] || fail "window width $WIDTH, not 765"
# A point inside the question view (below the menu bar, left part of the screen).
px=$((X + 300)); py=$((Y + HEIGHT - 309 + 40))
until_ok 10 pixel_is $px $py 0,0,128 || fail "entry screen not shown: $(pixel $px $py)"

# A second start brings the first to the front and exits 0.
"$prog" >"$work/out2" 2>&1
[ $? -eq 0 ] || fail "second start did not exit 0"
kill -0 $pid || fail "first instance died"

xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key --window "$wid" space
until_ok 20 pixel_is $px $py 0,128,0 || fail "battle screen did not appear: $(pixel $px $py)"
import -window root "$work/battle.png" 2>/dev/null
until_ok 90 pixel_is $px $py 0,0,128 || fail "entry screen did not come back"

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
until_ok 20 has_window || fail "no window after restart"
kill -TERM $pid
wait $pid
status=$?
[ $status -eq 0 ] || fail "SIGTERM exit status $status"
grep -qx "BattleQueses = 2" "$ini" || fail "SIGTERM did not save"

# SIGTERM while the game shows a box: the program waits for the box, then ends in order.
"$prog" >"$work/out4" 2>&1 &
pid=$!
until_ok 20 has_window || fail "no window (box)"
wid="$(window_id)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
box_id() { xdotool search --name "^Title$" 2>/dev/null | head -1; }
has_box() { [ -n "$(box_id)" ]; }
# "G・ゲーム", Right twice to "H・ヘルプ", Up twice to "Q・問題ファイルの情報" (separators are skipped).
open_first_menu
xdotool key Right Right Up Up Return
until_ok 20 has_box || fail "the information box did not open"
kill -TERM $pid
sleep 1
kill -0 $pid 2>/dev/null || fail "quit while its box was still open"
# Press its one button "ＯＫ", at the box's lower right.
eval "$(xdotool getwindowgeometry --shell "$(box_id)" | sed 's/^/BOX_/')"
xdotool mousemove $((BOX_X + BOX_WIDTH - 50)) $((BOX_Y + BOX_HEIGHT - 22)) click 1
until_ok 20 gone $pid || fail "did not end after the box was closed"
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status after the box"

# SIGKILL at any moment, also during a save, leaves a whole file.
for delay in 0.05 0.3 0.6 1.0; do
  "$prog" >/dev/null 2>&1 &
  pid=$!
  until_ok 20 has_window || fail "no window (kill loop)"
  kill -TERM $pid
  sleep "$delay"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
  until_ok 10 no_window || fail "window left after SIGKILL"
  [ "$(wc -l <"$ini")" -eq 21 ] || fail "settings file torn after SIGKILL: $(cat "$ini")"
  head -1 "$ini" | grep -q "ＫＷＩＺＯＲＡ 情報記録ファイル" || fail "settings file torn"
done
echo "e2e: 1 passed, 0 failed"
