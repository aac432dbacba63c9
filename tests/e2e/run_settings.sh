#!/bin/bash
# The settings window driven as a person would, under openbox on 1920x1080: "T・ツール" →
# "P・設定", "参照" and the file panel for a set of recognisable questions (rows of ■),
# the number of questions 2, ＯＫ; a battle of four computers asks from that set and ends
# with the ranking; quit, start again: the choice and the recent list are still there, and
# the game still asks from that set. Pictures go to $KW_SHOTS when it is set.
set -uo pipefail
prog="$1"
test_name=settings
source "$(dirname "$0")/../support/x11.sh"
make_work
private_home
start_x_server 1920x1080
start_window_manager

# Five questions, each a row of squares that whitens most of the question's first line.
squares="$(printf '■%.0s' $(seq 30))"
set_file="$work/squares.kqt"
{
  printf 'KWQA$T1\n四角の問題\nテスト\n'
  for k in 1 2 3 4 5; do printf '%s\nA\nB\nC\nD\n1\n' "$squares"; done
} >"$set_file"
cp "$four_computers" "$settings"
default_set="$(cd "$(dirname "$prog")" && pwd)/Default.kqb"

gone() { ! kill -0 "$1" 2>/dev/null; }
shot() { [ -n "${KW_SHOTS:-}" ] && import -window root "$KW_SHOTS/$1" 2>/dev/null; true; }
start_game() {
  "$prog" >"$work/out" 2>&1 &
  pid=$!
  until_ok 30 has_window "ＫＷＩＺＯＲＡ" --onlyvisible || fail "no window: $(cat "$work/out")"
  wid="$(window_id "ＫＷＩＺＯＲＡ" --onlyvisible)"
  read_geometry "$wid"
  bar=$((HEIGHT - 309))
  until_ok 10 shows_entry || fail "the entry screen did not appear"
  xdotool windowactivate --sync "$wid" 2>/dev/null
}
# A menu from the keyboard once its popup shows, and Up to one of its last items (the last
# without a second argument).
popups() { xdotool search --onlyvisible --pid "$pid" "" 2>/dev/null | wc -l; }
more_popups_than() { [ "$(popups)" -gt "$1" ]; }
menu_last() {
  local before
  before="$(popups)"
  xdotool key "$1"
  until_ok 10 more_popups_than "$before" || return 1
  local ups=()
  for _ in $(seq "${2:-1}"); do ups+=(Up); done
  xdotool key "${ups[@]}" Return
}
settings_id() { window_id '^設定$' --onlyvisible; }
has_settings() { [ -n "$(settings_id)" ]; }
no_settings() { [ -z "$(settings_id)" ]; }
open_settings() {
  xdotool windowactivate --sync "$wid" 2>/dev/null
  # "P・設定": before the sound's mute and the phones' item, the last two.
  menu_last alt+t 3 || fail "alt+t opened no menu"
  until_ok 20 has_settings || fail "the settings window did not open"
  sid="$(settings_id)"
  # The window manager places it after it is mapped: its corner is read once it stays.
  until_ok 10 settled || fail "the settings window does not stay in place"
}
settled() {
  read_geometry "$sid" S
  local was="$SX $SY $SWIDTH $SHEIGHT"
  sleep 0.3
  read_geometry "$sid" S
  [ "$was" = "$SX $SY $SWIDTH $SHEIGHT" ]
}
# A click at the settings window's point (x, y) of its coordinates at scale 1.
# The pointer is moved first and clicks once it is there: a press that comes with the move
# can reach Qt before the pointer has entered the button.
click_at() {
  xdotool mousemove --sync $((SX + $1)) $((SY + $2))
  xdotool click 1
}

# The mean brightness (0-1) of the question's first line of text, across its middle.
line_mean() {
  import -window root -crop "480x1+$((X + 40))+$((Y + bar + 32))" png:- 2>/dev/null |
    convert - -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}
asks_squares() { awk -v m="$(line_mean)" 'BEGIN { exit !(m > 0.6) }'; }
# The ranking's winner row is pale yellow in the question area.
shows_ranking() {
  [ "$(import -window root -crop "700x78+$((X + 2))+$((Y + bar + 2))" -depth 8 txt:- 2>/dev/null |
    grep -c "(255,255,128")" -gt 40 ]
}
space_until_battle() { shows_battle || { xdotool key space; false; }; }

# 1. Choose the file through the panel and 2 questions, ＯＫ.
start_game
open_settings
shot settings-x1.png
click_at 150 295 # the number of questions
xdotool key ctrl+a
xdotool type --delay 20 "2"
click_at 460 41 # "参照"
until_ok 20 has_window '^問題ファイルの選択$' --onlyvisible || fail "the file panel did not open"
panel="$(window_id '^問題ファイルの選択$' --onlyvisible)"
xdotool windowactivate --sync "$panel" 2>/dev/null
xdotool key ctrl+a
xdotool type --delay 20 "$set_file"
xdotool key Return
until_ok 20 no_window '^問題ファイルの選択$' --onlyvisible || fail "the file panel stayed open"
xdotool windowactivate --sync "$sid" 2>/dev/null
shot settings-chosen.png
# Return presses the default button, ＯＫ.
xdotool key Return
until_ok 20 no_settings || fail "the settings window did not close on ＯＫ"
saved() { grep -qx "QAndAFile = $set_file" "$settings" && grep -qx "BattleQueses = 2" "$settings"; }
until_ok 10 saved || fail "ＯＫ did not save the choice at once: $(cat "$settings")"

# 2. A battle of computers asks from that set and ends with the ranking.
xdotool windowactivate --sync "$wid" 2>/dev/null
until_ok 20 space_until_battle || fail "the battle did not start"
until_ok 30 asks_squares || fail "the battle does not ask from the chosen set (mean $(line_mean))"
shot battle-squares.png
until_ok 90 shows_ranking || fail "no ranking at the end of the battle"
shot end-ranking.png
until_ok 30 shows_entry || fail "the entry screen did not come back"

# Quit from "G・ゲーム" → "Q・終了" (its last item).
menu_last alt+g || fail "alt+g opened no menu"
until_ok 20 gone "$pid" || fail "did not quit"
wait "$pid" || fail "exit status $?"
grep -qx "QAndAFile = $set_file" "$settings" || fail "the file is not kept: $(cat "$settings")"
grep -qz $'\n\\[ RecentFiles \\]\nFile0 = '"$set_file"$'\nFile1 = '"$default_set"$'\n' "$settings" ||
  fail "the recent list is not kept: $(cat "$settings")"

# 3. Started again: the choice and the list are there and the game asks from the set.
start_game
open_settings
shot settings-restarted.png
xdotool key Escape
until_ok 20 no_settings || fail "Escape did not close the settings window"
xdotool windowactivate --sync "$wid" 2>/dev/null
until_ok 20 space_until_battle || fail "the battle did not start after the restart"
until_ok 30 asks_squares || fail "after a restart the battle does not ask from the chosen set"
kill -TERM "$pid"
until_ok 20 gone "$pid" || fail "did not quit on SIGTERM"
wait "$pid" || fail "exit status $? on SIGTERM"
grep -qx "BattleQueses = 2" "$settings" || fail "the length is not kept: $(cat "$settings")"
grep -qx "File0 = $set_file" "$settings" || fail "the recent list is lost: $(cat "$settings")"

# 4. In full screen the window opens over the game, its text at the game's scale.
printf '[ Screen ]\nFullScreen = 1\n' >>"$settings"
start_game
open_settings
# Scaled, as far as the screen takes its height (about 524 wide at x1).
[ "$SWIDTH" -gt 700 ] || fail "the settings window is ${SWIDTH} wide in full screen, not scaled"
[ $((SX + SWIDTH / 2 - 960)) -le 2 ] && [ $((960 - SX - SWIDTH / 2)) -le 2 ] ||
  fail "the settings window is not centred: $SX ${SWIDTH}"
shot settings-fullscreen.png
xdotool key Escape
until_ok 20 no_settings || fail "Escape did not close the settings window in full screen"
kill -TERM "$pid"
wait "$pid" 2>/dev/null
echo "settings: 1 passed, 0 failed"
