#!/bin/bash
# The built program started where things go wrong: no display; a quit signal while the box of
# a missing question file is open; a saved corner off every screen; settings that cannot be
# saved when a signal ends it. Each case has a home and a runtime folder of its own.
set -uo pipefail
prog="$1"
test_name=start-faults
source "$(dirname "$0")/../support/x11.sh"
make_work
unset XDG_CONFIG_HOME

# A home, a runtime folder and a current folder for one case.
fresh() {
  export HOME="$work/$1/home" XDG_RUNTIME_DIR="$work/$1/run"
  mkdir -p "$HOME/.config/TOBARU" "$XDG_RUNTIME_DIR" "$work/$1/cwd"
  chmod 700 "$XDG_RUNTIME_DIR"
  ini="$HOME/.config/TOBARU/KWIZORA.ini"
  out="$work/$1/out" err="$work/$1/err"
  cd "$work/$1/cwd" || fail "no folder for $1"
}

# --- No display: one plain line and status 1, no abort, no core, no advice to reinstall.
display_dead=":999"
[ -e /tmp/.X11-unix/X999 ] && display_dead=":998"
for row in unset dead; do
  fresh "nodisplay-$row"
  if [ "$row" = unset ]; then
    (ulimit -c unlimited; exec env -u DISPLAY -u QT_QPA_PLATFORM "$prog") >"$out" 2>"$err"
    status=$?
    want="cannot open the display (DISPLAY is not set)"
  else
    (ulimit -c unlimited; DISPLAY="$display_dead" QT_QPA_PLATFORM=xcb exec "$prog") >"$out" 2>"$err"
    status=$?
    want="cannot open the display \"$display_dead\""
  fi
  [ $status -eq 1 ] || fail "no display ($row): exit status $status: $(cat "$err")"
  [ "$(cat "$err")" = "kwizora: $want" ] || fail "no display ($row): said: $(cat "$err")"
  [ ! -s "$out" ] || fail "no display ($row): wrote to standard output: $(cat "$out")"
  [ -z "$(ls)" ] || fail "no display ($row): left $(ls) behind (a core dump?)"
done

# --- An X server of our own, on local sockets only.
start_x_server

named() { xdotool search --name "$1" 2>/dev/null | head -1; }
has_box() { [ -n "$(named "$box_title")" ]; }
has_window() { [ -n "$(named 'ＫＷＩＺＯＲＡ')" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
ends_with() {  # pid, status wanted, what
  until_ok 30 gone "$1" || fail "$3: did not end"
  wait "$1"
  local status=$?
  pid=""
  [ $status -eq "$2" ] || fail "$3: exit status $status: $(cat "$err")"
}

# --- A quit signal while the start-up box is open: the box holds it until it is answered,
# as every box of the game does; then the program ends in order and saves.
for sig in TERM HUP; do
  fresh "box-$sig"
  printf '[Preferences]\nQAndAFile = %s\nBattleQueses = 7\n' "$work/no-such.kqb" >"$ini"
  "$prog" >"$out" 2>"$err" &
  pid=$!
  until_ok 30 has_box || fail "SIG$sig: the box of the missing question file did not show"
  kill -"$sig" "$pid"
  box="$(named "$box_title")"
  xdotool windowfocus --sync "$box" key Return 2>/dev/null
  ends_with "$pid" 0 "SIG$sig during the start-up box"
  grep -qx "BattleQueses = 7" "$ini" || fail "SIG$sig: settings not saved: $(cat "$ini")"
  grep -qx "QAndAFile = $work/no-such.kqb" "$ini" || fail "SIG$sig: the question file's name was lost"
  [ "$(wc -l <"$ini")" -eq 21 ] || fail "SIG$sig: settings file of $(wc -l <"$ini") lines"
done

# --- The saved corner: on the screen it is kept exactly, and Qt hears of no negative size;
# off every screen the window comes back inside it.
for row in "500 400 500 400" "5000 100 inside 100"; do
  read -r left top wantX wantY <<<"$row"
  fresh "corner-$left"
  printf '[ExitStates]\nLeft = %s\nTop = %s\n' "$left" "$top" >"$ini"
  "$prog" >"$out" 2>"$err" &
  pid=$!
  until_ok 30 has_window || fail "corner $left,$top: no window"
  eval "$(xdotool getwindowgeometry --shell "$(named 'ＫＷＩＺＯＲＡ')")"
  kill -TERM "$pid"
  ends_with "$pid" 0 "corner $left,$top"
  ! grep -q "Negative sizes" "$err" || fail "corner $left,$top: $(grep "Negative sizes" "$err")"
  if [ "$wantX" = inside ]; then
    [ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] || fail "corner $left,$top: window at $X, $WIDTH wide"
    wantX="$X"
  fi
  [ "$X,$Y" = "$wantX,$wantY" ] || fail "corner $left,$top: window at $X,$Y"
  grep -qx "Left = $wantX" "$ini" && grep -qx "Top = $wantY" "$ini" ||
    fail "corner $left,$top: saved $(grep -E '^(Left|Top)' "$ini" | tr '\n' ' ')"
done

# --- Settings that cannot be saved, and a signal ends the program: no box (nobody may be
# there), one line on standard error, status 0.
fresh nosave
printf 'a file of the user\n' >"$work/nosave/config-file"
export XDG_CONFIG_HOME="$work/nosave/config-file"
"$prog" >"$out" 2>"$err" &
pid=$!
until_ok 30 has_window || fail "cannot save: no window"
kill -INT "$pid"
ends_with "$pid" 0 "cannot save"
grep -qx "kwizora: cannot save the settings to $XDG_CONFIG_HOME/TOBARU/KWIZORA.ini: a file is where a folder should be" "$err" ||
  fail "cannot save: said: $(cat "$err")"
[ "$(cat "$XDG_CONFIG_HOME")" = "a file of the user" ] || fail "cannot save: the file in the way changed"
unset XDG_CONFIG_HOME

echo "$test_name: passed"
