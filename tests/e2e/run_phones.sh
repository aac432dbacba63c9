#!/bin/bash
# Phones under Xvfb: the tool menu's item opens the join window, its codes decode (zbarimg)
# to the seats' addresses, and headless Chromium, pointed at 127.0.0.1 in place of the
# address's host, plays seat 1 from the page (tests/e2e/phone_battle.py).
set -uo pipefail
prog="$1"
shots="$2"
test_name=phones
source "$(dirname "$0")/../support/x11.sh"
make_work
private_home
for tool in chromium zbarimg python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps installs it)"
done
mkdir -p "$shots"

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
{
  sed 's/^ManualPlayer0=0$/ManualPlayer0=1/' "$four_computers"
  printf '[Preferences]\nBattleQueses=2\n[ Phones ]\nPort = %s\n' "$port"
} >"$settings"

start_x_server 1280x1024
"$prog" >"$work/out" 2>&1 &
pid=$!
until_ok 30 has_window "ＫＷＩＺＯＲＡ" --onlyvisible || fail "no window: $(cat "$work/out")"
wid="$(window_id "ＫＷＩＺＯＲＡ" --onlyvisible)"
read_geometry "$wid"
until_ok 10 shows_entry || fail "entry screen not shown"
! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "a socket listens before phones were asked for"

# "T・ツール" ends with W・スマホで参加: Up from its first item wraps to it (the sizes that do
# not fit the screen are skipped, so counting down would depend on the screen).
popups() { xdotool search --onlyvisible --pid "$pid" "" 2>/dev/null | wc -l; }
more_popups_than() { [ "$(popups)" -gt "$1" ]; }
before="$(popups)"
xdotool windowfocus --sync "$wid"
xdotool key alt+t
until_ok 10 more_popups_than "$before" || fail "the tool menu did not open"
xdotool key Up
xdotool key Return
until_ok 20 has_window "スマホで参加" --onlyvisible || fail "the join window did not open"
jid="$(window_id "スマホで参加" --onlyvisible)"

# The codes as the screen shows them: four addresses, one token, this port.
codes_read() {
  import -window "$jid" "$work/join.png" 2>/dev/null &&
    zbarimg --quiet --raw "$work/join.png" 2>/dev/null | sort >"$work/codes" &&
    [ "$(wc -l <"$work/codes")" = 4 ]
}
until_ok 20 codes_read || fail "the join window's codes do not read: $(cat "$work/codes")"
cp "$work/join.png" "$shots/join-screen.png"
token="$(sed -n 's/.*&t=\([A-Za-z0-9_-]*\)$/\1/p' "$work/codes" | sort -u)"
[ "$(echo "$token" | wc -l)" = 1 ] && [ ${#token} -ge 22 ] || fail "not one token: $(cat "$work/codes")"
for s in 1 2 3 4; do
  grep -Eqx "http://[^/]+:$port/\?s=$s&t=$token" "$work/codes" || fail "seat $s: $(cat "$work/codes")"
done
url="$(grep "?s=1&" "$work/codes" | sed "s#^http://[^/]*/#http://127.0.0.1:$port/#")"

# Closed, the window keeps accepting.
xdotool windowfocus --sync "$jid"
xdotool key Escape
until_ok 10 no_window "スマホで参加" --onlyvisible || fail "Escape did not close the join window"

python3 "$(dirname "$0")/phone_battle.py" --url "$url" --wid "$wid" --geometry "$X $Y $HEIGHT" \
  --profile "$work/chromium" --shot "$shots/phone.png" || fail "the phone did not play"

kill -TERM "$pid"
until_ok 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "did not quit"
wait "$pid" || fail "exit status $?"
grep -qx "Accept = 1" "$settings" || fail "accepting was not kept: $(cat "$settings")"
echo "phones: ok"
