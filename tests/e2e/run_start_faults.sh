#!/bin/bash
# The built program started where things go wrong: no display. Each case has a home and a
# runtime folder of its own.
set -uo pipefail
prog="$1"
test_name=start-faults
source "$(dirname "$0")/../support/shell.sh"
work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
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

echo "$test_name: passed"
