#!/bin/bash
# Sound end to end. First without any sound server: the game starts, plays and quits as it
# always did, with nothing said on standard error. Then with a PulseAudio server of the
# test's own (a null sink, run as this user in a private runtime folder): a person's Decide,
# pressed through the window's key path, is recorded at the sink and found there by its
# waveform. No time bound is set on the sound (the benchmark measures that). Where no sound
# server can be started, the second part is skipped (exit 77) and says why.
set -uo pipefail
prog="$1"
sounds="$(dirname "$prog")/sounds"
test_name=e2e-sound
source "$(dirname "$0")/../support/x11.sh"
make_work
start_x_server
private_home

main_window() { window_id "ＫＷＩＺＯＲＡ"; }
has_main() { has_window "ＫＷＩＺＯＲＡ"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# Starts the game with four people and two questions, waits for the entry screen.
start_game() {
  printf '[Preferences]\nBattleQueses=2\n' >"$settings"
  "$prog" >"$work/out" 2>"$work/err" &
  pid=$!
  until_ok 30 has_main || fail "$1: no window"
  wid="$(main_window)"
  read_geometry "$wid"
  until_ok 20 shows_entry || fail "$1: no entry screen"
  xdotool windowfocus --sync "$wid" 2>/dev/null
}

quit_game() {
  kill -TERM "$pid"
  until_ok 30 gone "$pid" || fail "$1: did not end"
  wait "$pid"
  local status=$?
  [ $status -eq 0 ] || fail "$1: exit status $status: $(cat "$work/err")"
}

# --- No sound server at all: exactly as before.
export PULSE_SERVER="unix:$work/no-server/native"
start_game "no sound server"
xdotool key --window "$wid" q q q q q q
xdotool key --window "$wid" space
until_ok 20 shows_battle || fail "no sound server: no battle: $(screen_probe)"
xdotool key --window "$wid" a a
quit_game "no sound server"
[ ! -s "$work/err" ] || fail "no sound server: said on standard error: $(head -5 "$work/err")"
grep -q '^\[ Sound \]' "$settings" && fail "no sound server: a Sound section was written"
unset PULSE_SERVER

# Whether seat 1's Decide is in the last 5 s of the recording, told from seat 2's by its
# waveform.
found_decide() {
  python3 - "$work/rec.raw" "$sounds/decide1.wav" "$sounds/decide2.wav" <<'EOF'
import struct, sys, wave
raw = open(sys.argv[1], "rb").read()
raw = raw[max(0, len(raw) - 2 * 48000 * 5) // 2 * 2:]  # the last 5 s
rec = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
def template(path):
    w = wave.open(path)
    d = w.readframes(w.getnframes())
    return struct.unpack("<%dh" % (len(d) // 2), d)[:4800]  # the first 100 ms
def similarity(seg, t):
    n = min(len(seg), len(t))
    num = sum(seg[i] * t[i] for i in range(n))
    den = (sum(v * v for v in seg[:n]) * sum(v * v for v in t[:n])) ** 0.5
    return num / den if den else 0
one, two = template(sys.argv[2]), template(sys.argv[3])
# Each onset after silence: the best match of the templates within 2 ms of it.
i, quiet = 0, 0
while i < len(rec) - 4800:
    if abs(rec[i]) < 300:
        quiet += 1
        i += 1
        continue
    if quiet >= 480:
        s = max(i - 48, 0)
        best1 = max(similarity(rec[s + k:s + k + 4800], one) for k in range(0, 192, 2))
        best2 = max(similarity(rec[s + k:s + k + 4800], two) for k in range(0, 192, 2))
        if best1 > 0.8 and best1 > best2 + 0.2:
            print("decide1 at %.3f s: %.2f (seat 2's %.2f)" % (i / 48000, best1, best2))
            sys.exit(0)
    quiet = 0
    i += 1
sys.exit(1)
EOF
}

# --- A sound server of our own.
skip() { echo "${test_name}: SKIPPED: $*"; exit 77; }
command -v pulseaudio >/dev/null || skip "pulseaudio is not installed (scripts/deps installs it)"
command -v parec >/dev/null || skip "parec is not installed (pulseaudio-utils)"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --load="module-null-sink sink_name=kwnull rate=48000 channels=1" \
  --load="module-native-protocol-unix" >"$work/pulse.log" 2>&1 &
pulse=$!
until_ok 20 pactl info >/dev/null 2>&1 ||
  skip "no PulseAudio server could be started: $(grep -v '^W:' "$work/pulse.log" | head -3)"
pactl set-default-sink kwnull >/dev/null 2>&1

# One battle with the output given (cache or sdl): seat 1's Decide recorded at the sink and found there.
hear_decide() {
  start_game "sound ($1)"
  # The opening plays and ends before the recording starts, so the Decide is the first sound.
  xdotool key --window "$wid" space
  until_ok 20 shows_battle || fail "sound ($1): no battle: $(screen_probe)"
  # The opening lasts under a second; the question's first characters come at 2 s.
  sleep 1.2
  parec --device=kwnull.monitor --format=s16le --rate=48000 --channels=1 --latency-msec=10 \
    --raw >"$work/rec.raw" 2>"$work/parec.err" &
  rec=$!
  recording() { [ -s "$work/rec.raw" ]; }
  until_ok 10 recording || fail "sound ($1): parec records nothing: $(cat "$work/parec.err")"
  # Seat 1's Decide until the first choice is out: earlier presses are refused (a soft, low
  # sound); the first that counts plays seat 1's Decide.
  heard=""
  for _ in $(seq 15); do
    for _ in 1 2 3 4; do
      xdotool key --window "$wid" a
      sleep 0.5
    done
    if found_decide >"$work/found" 2>&1; then
      heard=yes
      break
    fi
  done
  kill "$rec" 2>/dev/null
  wait "$rec" 2>/dev/null
  [ -n "$heard" ] || fail "sound ($1): seat 1's Decide was not found at the sink" \
    "($(stat -c %s "$work/rec.raw") bytes recorded): $(cat "$work/found")"
  echo "${test_name}: $1: $(cat "$work/found")"
  # Which output played it: the game's effects are in the server's cache only through it.
  local cached
  cached="$(pactl list samples short 2>/dev/null | grep -c -- '-decide1')"
  [ "$2" = cache ] && [ "$cached" -eq 0 ] && fail "sound ($1): no effect in the server's cache"
  [ "$2" = sdl ] && [ "$cached" -ne 0 ] && fail "sound ($1): effects in the server's cache"
  quit_game "sound ($1)"
  [ ! -s "$work/err" ] || fail "sound ($1): said on standard error: $(head -5 "$work/err")"
}

# The server's sample cache, the game's output where there is one: the effects are uploaded at
# the start and gone from the server once the game has ended. What a killed game left there
# goes when the next one starts; a name of a process still running stays.
sleep 0 &
dead=$!
wait "$dead"
pactl upload-sample "$sounds/tick.wav" "kwizora-$dead-tick" >/dev/null ||
  fail "sound: pactl could not upload a sample"
pactl upload-sample "$sounds/tick.wav" "kwizora-$$-tick" >/dev/null
hear_decide "the sample cache" cache
left="$(pactl list samples short 2>&1 | awk '{print $2}')"
echo "$left" | grep -qx "kwizora-$dead-tick" && fail "sound: a killed game's effect was left on the server"
echo "$left" | grep -qx "kwizora-$$-tick" || fail "sound: a running process's effect was removed"
pactl remove-sample "kwizora-$$-tick"
left="$(pactl list samples short 2>&1)"
[ -z "$left" ] || fail "sound: the game left its effects on the server: $(echo "$left" | head -3)"
# SDL_mixer, its output elsewhere.
export KW_SOUND_OUTPUT=sdl
hear_decide "SDL_mixer" sdl
kill "$pulse" 2>/dev/null
wait "$pulse" 2>/dev/null
exit 0
