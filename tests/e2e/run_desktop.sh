#!/bin/bash
# The game as a desktop user meets it, under a small window manager (openbox): its window
# carries the program's icon, F10 and Alt with a menu's letter open the menus without
# touching the seats, Escape closes the converter window, and a second start brings a
# minimised window back to the front.
set -uo pipefail
prog="$1"
test_name=desktop
source "$(dirname "$0")/../support/x11.sh"
make_work
start_x_server
private_home
start_window_manager

"$prog" >"$work/out" 2>&1 &
pid=$!
until_ok 20 has_window "ＫＷＩＺＯＲＡ" --onlyvisible || fail "no window: $(cat "$work/out")"
wid="$(window_id "ＫＷＩＺＯＲＡ" --onlyvisible)"
read_geometry "$wid"
until_ok 10 shows_entry || fail "entry screen not shown: $(screen_probe)"

has_icon() { xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep -q "Icon ("; }
until_ok 10 has_icon || fail "the window carries no icon"

# Menus from the keyboard: each key opens a popup, Escape closes it again.
popups() { xdotool search --onlyvisible --pid "$pid" "" 2>/dev/null | wc -l; }
windows_are() { [ "$(popups)" -eq "$1" ]; }
xdotool windowactivate --sync "$wid" 2>/dev/null
base="$(popups)"
for keys in F10 alt+g alt+t alt+h; do
  xdotool key "$keys"
  until_ok 10 windows_are $((base + 1)) || fail "$keys opened no menu"
  xdotool key Escape
  until_ok 10 windows_are "$base" || fail "the menu of $keys did not close"
  # Alt may leave the menu bar in keyboard mode; a second Escape leaves it.
  xdotool key Escape
done

# Alt+T opens "T・ツール" with its first item chosen: Return opens the converter window,
# Escape closes it.
xdotool key alt+t
until_ok 10 windows_are $((base + 1)) || fail "alt+t opened no menu"
xdotool key Return
until_ok 20 has_window "問題ファイル変換" --onlyvisible || fail "the converter window did not open"
xdotool windowactivate --sync "$(window_id "問題ファイル変換" --onlyvisible)" 2>/dev/null
xdotool key Escape
until_ok 10 no_window "問題ファイル変換" --onlyvisible || fail "Escape did not close the converter window"

# A second start brings the minimised window back and activates it.
xdotool windowminimize --sync "$wid" || fail "could not minimise"
iconic() { xprop -id "$wid" WM_STATE | grep -q "Iconic"; }
until_ok 10 iconic || fail "the window did not become an icon"
"$prog" >"$work/out2" 2>&1
[ $? -eq 0 ] || fail "second start did not exit 0: $(cat "$work/out2")"
normal() { xprop -id "$wid" WM_STATE | grep -q "Normal"; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
until_ok 10 normal || fail "the window stayed minimised"
until_ok 10 active || fail "the window was not activated"

# None of those keys touched a seat: every seat is still a person when the game ends.
kill -TERM $pid
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
for i in 0 1 2 3; do
  grep -qx "ManualPlayer$i = 1" "$settings" || fail "seat $i changed: $(cat "$settings")"
done
echo "desktop: 1 passed, 0 failed"
