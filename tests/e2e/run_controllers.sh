#!/bin/bash
# Controllers and the key setup window in a test build of the program (pad_game) on a
# private X server with openbox:
# - a virtual pad on seat 1 starts a two-question battle with its Start button and plays it
#   against three level-5 computers to the end; its answers score, and its seat is saved;
# - the key setup window under xdotool's keys: Num Lock off warns about seat 4's digits, the
#   rollover test reports the two seats that did not press, a key typed with Shift warns, the
#   keys land in the settings file in their own format;
# - with the game in full screen the window opens over it, at its scale, in the middle.
# KW_SHOT_DIR, when set, receives pictures of the window at x1, x2 and in full screen.
set -uo pipefail
prog="$1"
questions="$2"
test_name=controllers
source "$(dirname "$0")/../support/x11.sh"
make_work
private_home
start_x_server 1280x1024
start_window_manager

gone() { ! kill -0 "$1" 2>/dev/null; }
finish() {
  until_ok 30 gone "$pid" || fail "did not quit: $(cat "$work/out")"
  wait "$pid"
  local status=$?
  [ $status -eq 0 ] || fail "exit status $status: $(cat "$work/out")"
}

# 1. A battle played by the pad.
{
  printf '[Preferences]\nQAndAFile=%s\nBattleQueses=2\n[ExitStates]\nLeft=40\nTop=60\n' "$questions"
  printf 'ManualPlayer0=1\nComLevel0=1\n'
  for i in 1 2 3; do printf 'ManualPlayer%d=0\nComLevel%d=5\n' $i $i; done
} >"$settings"
"$prog" battle "$work/score" >"$work/out" 2>&1 &
pid=$!
until_ok 30 has_window "ＫＷＩＺＯＲＡ" --onlyvisible || fail "no window: $(cat "$work/out")"
until_ok 120 test -s "$work/score" || fail "the battle did not end: $(cat "$work/out")"
finish
score="$(cat "$work/score")"
[ "$score" -gt 200 ] || fail "the pad's seat ended with $score points"
grep -q '^\[ Controllers \]$' "$settings" || fail "no controller section: $(cat "$settings")"
grep -q '^Controller0 = .*#1$' "$settings" || fail "the pad's seat was not kept: $(cat "$settings")"

# 2. The setup window under real keys.
printf '[Preferences]\nQAndAFile=%s\n' "$questions" >"$settings"
state="$work/state"
"$prog" keyset "$state" >"$work/out" 2>&1 &
pid=$!
title="キーとコントローラーの設定"
until_ok 30 has_window "$title" --onlyvisible || fail "no setup window: $(cat "$work/out")"
kid="$(window_id "$title" --onlyvisible)"
xdotool windowactivate --sync "$kid" 2>/dev/null
read_geometry "$kid" K
[ "$KWIDTH" -eq 600 ] || fail "the window is $KWIDTH wide at x1"
says() { grep -qF "$1" "$state" 2>/dev/null; }
until_ok 10 says "Warning 4Ｐのキーは数字です。NumLockがオフ" || fail "no Num Lock warning: $(cat "$state")"
[ -n "${KW_SHOT_DIR:-}" ] && import -window root -crop "${KWIDTH}x${KHEIGHT}+${KX}+${KY}" "$KW_SHOT_DIR/keyset_x1.png"
# The rollover test on the window's own timer: seats 1 and 2 press Decide and hold it.
xdotool mousemove $((KX + 260)) $((KY + 378)) click 1
xdotool keydown a keydown h
until_ok 10 says "Notice 届かなかった押下があります：3Ｐ、4Ｐの決定が失われました。" ||
  fail "no rollover result: $(cat "$state")"
xdotool keyup a keyup h
# Seat 3's button, then its Up with Shift ("@" on this keymap), Decide and Down.
xdotool mousemove $((KX + 550)) $((KY + 124)) click 1
until_ok 10 says "Notice " || fail "no state after the click"
xdotool key at
until_ok 10 says "Warning 3Ｐの上「@」はShiftが要ります" || fail "no Shift warning: $(cat "$state")"
xdotool key x c
until_ok 10 says "Down ZzNnCc22" || fail "keys not taken: $(cat "$state")"
# Num Lock on: seat 4's digits work from the keypad, the warning goes.
xdotool key Num_Lock v
until_ok 10 says "Notice 「v」はどの席のキーでもありません。" || fail "no answer to v: $(cat "$state")"
! says "NumLock" || fail "the Num Lock warning stayed: $(cat "$state")"
xdotool key Num_Lock
kill -TERM "$pid"
finish
grep -qx 'UpKey = QqYy@@88' "$settings" || fail "Up keys: $(cat "$settings")"
grep -qx 'DecideKey = AaHhXx55' "$settings" || fail "Decide keys: $(cat "$settings")"
grep -qx 'DownKey = ZzNnCc22' "$settings" || fail "Down keys: $(cat "$settings")"
! grep -q 'Controllers' "$settings" || fail "a controller section without a controller"

# 3. At x2, and in full screen: over the game at its scale, in the middle of the screen.
for screen in 'Scale=2\nFullScreen=0' 'Scale=1\nFullScreen=1'; do
  printf "[Preferences]\nQAndAFile=%s\n[Screen]\n$screen\n" "$questions" >"$settings"
  "$prog" keyset "$state" >"$work/out" 2>&1 &
  pid=$!
  until_ok 30 has_window "$title" --onlyvisible || fail "no setup window: $(cat "$work/out")"
  kid="$(window_id "$title" --onlyvisible)"
  until_ok 10 test -s "$state" || fail "the window did not paint"
  read_geometry "$kid" K
  if [[ "$screen" == *FullScreen=1* ]]; then
    # The game's full-screen scale on 1280x1024: 1280 / 765.
    want=$(awk 'BEGIN { print int(600 * 1280 / 765 + 0.5) }')
    cx=$((KX + KWIDTH / 2)) cy=$((KY + KHEIGHT / 2))
    [ $((cx - 640)) -ge -2 ] && [ $((cx - 640)) -le 2 ] && [ $((cy - 512)) -ge -20 ] &&
      [ $((cy - 512)) -le 20 ] || fail "not in the middle: centre $cx,$cy"
    [ "$(pixel "$cx" $((KY + 5)))" = 232,232,232 ] || fail "not above the game: $(pixel "$cx" $((KY + 5)))"
    shot=keyset_fullscreen.png
  else
    want=1200
    shot=keyset_x2.png
  fi
  [ "$KWIDTH" -ge $((want - 1)) ] && [ "$KWIDTH" -le $((want + 1)) ] ||
    fail "the window is $KWIDTH wide, not $want"
  [ -n "${KW_SHOT_DIR:-}" ] && import -window root "$KW_SHOT_DIR/$shot"
  kill -TERM "$pid"
  finish
  rm -f "$state"
done
echo "controllers: ok"
