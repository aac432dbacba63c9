# Helpers for scripts that drive the game on an X server of their own, sourced after they
# set test_name; they need $work (make_work).
source "$(dirname "${BASH_SOURCE[0]}")/shell.sh"

# Starts a private Xvfb and points DISPLAY and Qt at it. -displayfd picks a free display,
# so parallel tests never collide; -noreset keeps the server up when its last client
# leaves, which would otherwise cut off a client that is still connecting.
start_x_server() {
  Xvfb -displayfd 3 -noreset -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  until_ok 20 test -s "$work/display" || fail "the X server did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -1 "$work/display")"
  export QT_QPA_PLATFORM=xcb
}

# Starts openbox on the X server and waits until it manages windows; its pid in $wm_pid. Its
# check window on the root is there before that: a window mapped in between was sometimes
# never managed (nor shown), so the wait is for the command openbox runs once started.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is missing (scripts/deps installs it)"
  rm -f "$work/openbox.ready"
  openbox --sm-disable --startup "touch $work/openbox.ready" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  until_ok 20 test -e "$work/openbox.ready" || fail "openbox did not start: $(cat "$work/openbox.log")"
}

# The first window whose title matches the pattern $1; further arguments go to xdotool
# search (--onlyvisible).
window_id() { xdotool search "${@:2}" --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_id "$@")" ]; }
no_window() { [ -z "$(window_id "$@")" ]; }

# Sets X, Y, WIDTH and HEIGHT (each with prefix $2, if given) to the window's geometry on
# the screen: its content's absolute corner, also under a window manager's frame.
read_geometry() {
  eval "$(xwininfo -id "$1" | sed -n "s/^ *Absolute upper-left X: *\(-*[0-9]*\)/${2:-}X=\1/p
    s/^ *Absolute upper-left Y: *\(-*[0-9]*\)/${2:-}Y=\1/p
    s/^ *Width: *\([0-9]*\)/${2:-}WIDTH=\1/p
    s/^ *Height: *\([0-9]*\)/${2:-}HEIGHT=\1/p")"
}

# The colour of one screen pixel as "r,g,b".
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1
}

# A point inside the game's question view (below the menu bar, left part of the screen),
# navy on the entry screen and green in a battle; X, Y and HEIGHT are the game window's.
screen_probe() { pixel $((X + 300)) $((Y + HEIGHT - 309 + 40)); }
shows_entry() { [ "$(screen_probe)" = 0,0,128 ]; }
shows_battle() { [ "$(screen_probe)" = 0,128,0 ]; }
