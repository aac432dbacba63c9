# Helpers for the test scripts, sourced after they set test_name.

fail() { echo "${test_name}: FAIL: $*" >&2; exit 1; }

# Polls a command for up to $1 seconds.
until_ok() {
  local secs="$1"; shift
  local end=$((SECONDS + secs))
  while [ $SECONDS -lt $end ]; do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# A scratch folder, $work, removed on exit together with every job still running in it.
make_work() {
  work="$(mktemp -d)"
  trap 'kill -9 $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
}

# A home and a runtime folder of the script's own under $work, so that the game meets no
# other instance and no settings but those put into $settings.
private_home() {
  export HOME="$work/home"
  unset XDG_CONFIG_HOME
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME/.config/TOBARU" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  settings="$HOME/.config/TOBARU/KWIZORA.ini"
}

# The settings of four level-5 computers ([ExitStates]), shared with the benchmarks.
four_computers="$(dirname "${BASH_SOURCE[0]}")/four_computers.ini"

# The window manager's title of every message box: the game's caption.
box_title='^★ ＫＷＩＺＯＲＡ ★$'
