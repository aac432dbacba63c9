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
