#!/bin/bash
# The game on big screens, under a window manager (openbox). Full screen at 1280x720,
# 1920x1080 and 3840x2160: the window fills the screen, the game area lies at
# min(W/765, H/309) between black bars, its edges at their scaled places. At 1920x1080:
# F11 and Escape give back the same window, the tool menu's sizes are exact and kept for
# the next start, a box opens over the window, and a quit in full screen keeps the
# windowed corner.
set -uo pipefail
prog="$1"
test_name=big_screen
source "$(dirname "$0")/../support/x11.sh"
make_work
private_home

# A fresh X server of the size $1 (WxH) with its window manager; the last one goes first.
new_screen() {
  if [ -n "${wm_pid:-}" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; fi
  if [ -n "${x_pid:-}" ]; then kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null; fi
  rm -f "$work/display"
  start_x_server "$1"
  x_pid=$!
  SW="${1%x*}"
  SH="${1#*x}"
  start_window_manager
}

gone() { ! kill -0 "$1" 2>/dev/null; }
start_game() {
  "$prog" >"$work/out" 2>&1 &
  pid=$!
  until_ok 30 has_window "ＫＷＩＺＯＲＡ" --onlyvisible || fail "no window: $(cat "$work/out")"
  wid="$(window_id "ＫＷＩＺＯＲＡ" --onlyvisible)"
}
# SIGTERM saves the settings as a quit does.
stop_game() {
  kill -TERM "$pid"
  until_ok 20 gone "$pid" || fail "did not quit on SIGTERM"
  wait "$pid" || fail "exit status $? on SIGTERM"
}

# The game area on the screen: its scale F, size GW x GH and corner TX, TY, as the layer
# lays it out (round half up, the rest shared between the bars).
fit() {
  eval "$(awk -v w="$SW" -v h="$SH" 'function r(v) { return int(v + 0.5) } BEGIN {
    f = w / 765; if (h / 309 < f) f = h / 309; gw = r(765 * f); gh = r(309 * f)
    printf "F=%.12f GW=%d GH=%d TX=%d TY=%d\n", f, gw, gh, int((w - gw) / 2), int((h - gh) / 2) }')"
}
# The screen's column (row) where the game's coordinate $1 begins.
dx() { awk -v f="$F" -v t="$TX" -v v="$1" 'BEGIN { print t + int(v * f + 0.5) }'; }
dy() { awk -v f="$F" -v t="$TY" -v v="$1" 'BEGIN { print t + int(v * f + 0.5) }'; }
# One picture of the screen, then pixels of it as "r,g,b" (a 4K screen grabbed once, not
# once a pixel).
grab() { import -window root -depth 8 "rgb:$work/shot.rgb" 2>/dev/null; }
at() { od -An -tu1 -j $((($2 * SW + $1) * 3)) -N3 "$work/shot.rgb" | awk '{ print $1 "," $2 "," $3 }'; }
geometry_is() { read_geometry "$wid"; [ "$X $Y $WIDTH $HEIGHT" = "$*" ]; }
is() { [ "$(at "$1" "$2")" = "$3" ]; }

black=0,0,0 navy=0,0,128 white=255,255,255 gap=0,64,0
# The entry screen fills the game area from its first row to its last, black beyond.
entry_in_place() {
  grab || return 1
  local x; x="$(dx 10)"
  is "$x" $((TY - 1)) $black && is "$x" "$TY" $navy && is "$x" $((TY + GH - 1)) $navy &&
    is "$x" $((TY + GH)) $black && is $((SW / 2)) 0 $black && is $((SW / 2)) $((SH - 1)) $black
}
# In a battle: the question view's frame ends at row 80, the gap below it is rows 81-83
# and the first panel's frame begins at 84 (here at x = 60, inside both).
battle_in_place() {
  grab || return 1
  local x; x="$(dx 60)"
  is "$x" "$(dy 0)" $white && is "$x" $(($(dy 81) - 1)) $white && is "$x" "$(dy 81)" $gap &&
    is "$x" $(($(dy 84) - 1)) $gap && is "$x" "$(dy 84)" $white && is "$x" $((TY - 1)) $black
}

space_until_battle() { battle_in_place || { xdotool key space; false; }; }

# Full screen from the settings file at each size.
for size in 1280x720 1920x1080 3840x2160; do
  new_screen "$size"
  fit
  {
    printf '[Preferences]\nBattleQueses = 2\n'
    cat "$four_computers"
    printf '[ Screen ]\nFullScreen = 1\n'
  } >"$settings"
  start_game
  until_ok 30 geometry_is 0 0 "$SW" "$SH" ||
    fail "$size: the window is $X,$Y ${WIDTH}x$HEIGHT, not the whole screen"
  until_ok 20 entry_in_place || fail "$size: the entry screen is not at $TX,$TY ${GW}x$GH on black"
  # Space starts the battle; one sent while the window is still taking the focus is lost.
  xdotool windowactivate --sync "$wid" 2>/dev/null
  until_ok 30 space_until_battle || fail "$size: the battle's frames and gap are not at scale $F"
  stop_game
done

# The window at 1920x1080.
new_screen 1920x1080
printf '[Preferences]\nBattleQueses = 2\n[ExitStates]\nLeft = 40\nTop = 60\n' >"$settings"
start_game
read_geometry "$wid"
[ "$WIDTH" -eq 765 ] || fail "window width $WIDTH, not 765"
X0=$X Y0=$Y H0=$HEIGHT bar=$((HEIGHT - 309))
xdotool windowactivate --sync "$wid" 2>/dev/null
xdotool key F11
until_ok 20 geometry_is 0 0 1920 1080 || fail "F11: $X,$Y ${WIDTH}x$HEIGHT"
xdotool key Escape
until_ok 20 geometry_is "$X0" "$Y0" 765 "$H0" ||
  fail "Escape: $X,$Y ${WIDTH}x$HEIGHT, not $X0,$Y0 765x$H0"

# A menu from the keyboard, once its popup shows: $1 the key, then Down $2 times, Return.
popups() { xdotool search --onlyvisible --pid "$pid" "" 2>/dev/null | wc -l; }
more_popups_than() { [ "$(popups)" -gt "$1" ]; }
choose() {
  local before
  before="$(popups)"
  xdotool key "$1"
  until_ok 10 more_popups_than "$before" || fail "$1 opened no menu"
  for ((i = 0; i < $2; i++)); do xdotool key Down; done
  xdotool key Return
}
# "T・ツール": C・コンバート, (separator), S, M・1.5倍, L・2倍, X・3倍, F・全画面表示.
choose alt+t 2
until_ok 20 geometry_is "$X0" "$Y0" 1148 $((bar + 464)) ||
  fail "x1.5: $X,$Y ${WIDTH}x$HEIGHT, not 1148x$((bar + 464))"
choose alt+t 3
until_ok 20 geometry_is "$X0" "$Y0" 1530 $((bar + 618)) ||
  fail "x2: $X,$Y ${WIDTH}x$HEIGHT, not 1530x$((bar + 618))"
stop_game
grep -qz $'\n\\[ Screen \\]\nScale = 2\nFullScreen = 0\n' "$settings" ||
  fail "the size is not kept: $(cat "$settings")"
start_game
until_ok 20 geometry_is "$X0" "$Y0" 1530 $((bar + 618)) ||
  fail "restart: $X,$Y ${WIDTH}x$HEIGHT, not the x2 window"

# "H・ヘルプ": H, J, (separator), Q・問題ファイルの情報: its box lies over the window's middle.
xdotool windowactivate --sync "$wid" 2>/dev/null
choose alt+h 2
until_ok 20 has_window "$box_title" --onlyvisible || fail "the information box did not open"
box="$(window_id "$box_title" --onlyvisible)"
read_geometry "$box" B
read_geometry "$wid"
off_x=$(((BX + BWIDTH / 2) - (X + WIDTH / 2)))
off_y=$(((BY + BHEIGHT / 2) - (Y + HEIGHT / 2)))
[ "${off_x#-}" -le 4 ] && [ "${off_y#-}" -le 4 ] ||
  fail "the box's middle is $off_x,$off_y from the window's (box $BX,$BY ${BWIDTH}x$BHEIGHT)"
xdotool windowactivate --sync "$box" 2>/dev/null
xdotool key Return
until_ok 20 no_window "$box_title" --onlyvisible || fail "the box did not close"

# Quit from "G・ゲーム" (Up wraps to Q・終了) in full screen: the windowed corner is kept.
xdotool windowactivate --sync "$wid" 2>/dev/null
xdotool key F11
until_ok 20 geometry_is 0 0 1920 1080 || fail "F11 at x2: $X,$Y ${WIDTH}x$HEIGHT"
before="$(popups)"
xdotool key alt+g
until_ok 10 more_popups_than "$before" || fail "alt+g opened no menu in full screen"
xdotool key Up Return
until_ok 20 gone "$pid" || fail "Q・終了 did not quit"
wait "$pid" || fail "exit status $? from Q・終了"
grep -qz $'\nLeft = '"$X0"$'\nTop = '"$Y0"$'\n' "$settings" ||
  fail "the windowed corner $X0,$Y0 is not kept: $(cat "$settings")"
grep -qz $'\n\\[ Screen \\]\nScale = 2\nFullScreen = 1\n' "$settings" ||
  fail "full screen is not kept: $(cat "$settings")"
# No menu key reached the seats, in the window or in full screen.
for i in 0 1 2 3; do
  grep -qx "ManualPlayer$i = 1" "$settings" || fail "seat $i changed: $(cat "$settings")"
done
# It starts in full screen, and Escape gives back the x2 window at that corner.
start_game
until_ok 30 geometry_is 0 0 1920 1080 || fail "not in full screen at the start: $X,$Y"
xdotool windowactivate --sync "$wid" 2>/dev/null
xdotool key Escape
until_ok 20 geometry_is "$X0" "$Y0" 1530 $((bar + 618)) ||
  fail "Escape after the start: $X,$Y ${WIDTH}x$HEIGHT"
stop_game
echo "big_screen: 1 passed, 0 failed"
