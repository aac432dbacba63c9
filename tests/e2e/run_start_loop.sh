#!/bin/bash
# 200 starts of the built program under CPU load, each ended by SIGTERM at a different moment
# of its start, some before its window shows: none may abort or dump core, every one exits 0
# and leaves a whole settings file. The moment is counted from when the program catches
# SIGTERM, first thing in its application object, before Qt is set up; before that it is
# still being loaded, has read nothing, and SIGTERM's default action ends it with nothing lost.
# Usage: run_start_loop.sh PROGRAM [SANITIZED]; SANITIZED 1 skips (exit 77): the sanitizer
# tree's starts are several times slower and its own tests cover its faults.
set -uo pipefail
prog="$1"
test_name=start-loop
source "$(dirname "$0")/../support/x11.sh"
if [ "${2:-0}" = 1 ]; then
  echo "$test_name: skipped in the sanitizer tree"
  exit 77
fi
starts="${KW_START_LOOP_STARTS:-200}"
make_work
load=()
pid=""

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/cwd"
chmod 700 "$XDG_RUNTIME_DIR"
ini="$HOME/.config/TOBARU/KWIZORA.ini"
cd "$work/cwd" || fail "no folder"

start_x_server

for _ in 1 2 3; do
  (while :; do :; done) &
  load+=($!)
done

# True once the program (not the shell still starting it) catches SIGTERM (bit 15 of its
# caught-signals mask), or is gone. Builtins only: a poll that forks lags behind on a loaded
# machine.
exe="$(readlink -f "$prog")"
catches_term() {
  # Read whole, in one go: read line by line the kernel makes the file anew at each step.
  # The program before and after the read: a status read just before the exec would be the
  # shell's, whose handlers are not the program's.
  local status=""
  kill -0 "$1" 2>/dev/null || return 0
  [ "/proc/$1/exe" -ef "$exe" ] || return 1
  read -r -d '' status <"/proc/$1/status" 2>/dev/null
  [ "/proc/$1/exe" -ef "$exe" ] || return 1
  [[ $status =~ State:[[:space:]]+([A-Z]) ]] || return 1
  [ "${BASH_REMATCH[1]}" = Z ] && return 0               # ended, not yet waited for
  [[ $status =~ SigCgt:[[:space:]]+([0-9a-f]+) ]] && (( 0x${BASH_REMATCH[1]} & 0x4000 ))
}
exec {idle}<> <(:)
pause() { read -r -t "$1" -u "$idle"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

began=$SECONDS
before=0 after=0
for ((i = 0; i < starts; i++)); do
  # Half of the moments within the first 0.15 s, the others spread up to 1.5 s.
  if ((i % 2 == 0)); then
    ms=$(((i * 7) % 150))
  else
    ms=$((150 + (i * 137) % 1350))
  fi
  "$prog" >"$work/out" 2>"$work/err" &
  pid=$!
  deadline=$((${EPOCHREALTIME/./} + 15000000))
  until catches_term "$pid" || ((${EPOCHREALTIME/./} > deadline)); do
    pause 0.001
  done
  catches_term "$pid" ||
    fail "start $i: SIGTERM not caught after $(( (${EPOCHREALTIME/./} - deadline + 15000000) / 1000 )) ms: $(grep -E 'State|SigCgt' "/proc/$pid/status" | tr '\n' ' ') $(cat "$work/err")"
  pause "$(printf '0.%03d' "$ms")"
  # Counted by one look just before the signal (a look takes some 20 ms under load).
  if [ -n "$(xdotool search --name 'ＫＷＩＺＯＲＡ' 2>/dev/null)" ]; then
    after=$((after + 1))
  else
    before=$((before + 1))
  fi
  kill -TERM "$pid" 2>/dev/null
  until_ok 60 gone "$pid" || fail "start $i: did not end 60 s after SIGTERM ($ms ms in)"
  wait "$pid"
  status=$?
  pid=""
  [ $status -eq 0 ] || fail "start $i: exit status $status after SIGTERM $ms ms in: $(cat "$work/err")"
  [ -z "$(ls)" ] || fail "start $i: left $(ls) behind (a core dump?)"
  [ "$(wc -l <"$ini")" -eq 21 ] || fail "start $i: settings file of $(wc -l <"$ini") lines"
done
[ $before -gt 0 ] && [ $after -gt 0 ] ||
  fail "every look before the signal found $([ $before -eq 0 ] && echo "a window (is SIGTERM caught only once the window is up?)" || echo "no window (the moments need spreading)")"
echo "$test_name: $starts starts, $before with no window yet at the last look before the signal, in $((SECONDS - began)) s"
