#!/bin/bash
# Installs the build into a temporary prefix and checks what it put where. Then starts the
# installed program through bin/kwizora from / on a private X server and checks that it
# finds its folder: no missing-file box, the entry screen, the help page handed to the
# desktop, the question file's information box. As a control, the same program without
# its Default.kqb must show the missing-file box and an information box with less in it.
set -uo pipefail
build="$1"
src="$2"
id=jp.tobaru.Kwizora
test_name=install
source "$(dirname "$0")/../support/x11.sh"
make_work

# ---------------------------------------------------------------- what goes where
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
prog_dir="$prefix/lib/kwizora"
[ -L "$prefix/bin/kwizora" ] || fail "bin/kwizora is not a symbolic link"
[ "$(readlink "$prefix/bin/kwizora")" = "../lib/kwizora/kwizora" ] ||
  fail "bin/kwizora points to $(readlink "$prefix/bin/kwizora")"
[ -x "$prog_dir/kwizora" ] || fail "lib/kwizora/kwizora is not an executable"
[ -x "$prefix/bin/kwizora-convert" ] || fail "no bin/kwizora-convert"
cmp -s "$prog_dir/Default.kqb" "$build/app/Default.kqb" || fail "lib/kwizora/Default.kqb"
cmp -s "$prog_dir/KWIZORA.htm" "$src/data/KWIZORA.htm" || fail "lib/kwizora/KWIZORA.htm"
cmp -s "$prog_dir/Template.csv" "$src/data/Template.csv" || fail "lib/kwizora/Template.csv"
for wav in "$build"/app/sounds/*.wav; do
  cmp -s "$prog_dir/sounds/$(basename "$wav")" "$wav" || fail "lib/kwizora/sounds/$(basename "$wav")"
done
cmp -s "$prefix/share/applications/$id.desktop" "$src/data/$id.desktop" || fail "desktop entry"
cmp -s "$prefix/share/metainfo/$id.metainfo.xml" "$src/data/$id.metainfo.xml" || fail "metainfo"
cmp -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" "$src/data/icons/$id.svg" ||
  fail "scalable icon"
for n in 16 32 48 128 256; do
  png="$prefix/share/icons/hicolor/${n}x${n}/apps/$id.png"
  [ -f "$png" ] || fail "no ${n}x${n} icon"
  [ "$(identify -format '%wx%h %m' "$png")" = "${n}x${n} PNG" ] ||
    fail "${n}x${n} icon is $(identify -format '%wx%h %m' "$png")"
done
for page in man6/kwizora.6 man1/kwizora-convert.1; do
  gzip -t "$prefix/share/man/$page.gz" 2>/dev/null || fail "no share/man/$page.gz"
  zcat "$prefix/share/man/$page.gz" | cmp -s - "$src/data/man/${page#*/}" || fail "$page differs"
done
grep -qx "$prefix/bin/kwizora" "$build/install_manifest.txt" ||
  fail "the link is not in the manifest"
"$prefix/bin/kwizora-convert" --info "$prog_dir/Default.kqb" >"$work/info.txt" ||
  fail "installed kwizora-convert: $(cat "$work/info.txt")"
grep -qx "author: TOBARU" "$work/info.txt" || fail "installed set: $(cat "$work/info.txt")"
# The installed check measures the template's questions without a display.
env -u DISPLAY "$prefix/bin/kwizora-convert" --check "$prog_dir/Template.csv" >"$work/check.txt" 2>&1 ||
  fail "installed kwizora-convert --check: $(cat "$work/check.txt")"

# The installed programs carry the layer and none of the seams that tests use (an
# unstripped install: a stripped binary would pass any such check).
for exe in "$prog_dir/kwizora" "$prefix/bin/kwizora-convert"; do
  nm -C "$exe" >"$work/symbols" 2>&1 || fail "nm $exe: $(head -3 "$work/symbols")"
  grep -q "BLooper::PostMessage" "$work/symbols" || fail "$exe lists no symbols of the layer"
  ! grep -q "testing_seams::" "$work/symbols" || fail "$exe carries testing seams: $(grep -m3 testing_seams:: "$work/symbols")"
done

# A staged install (as packaging does it) puts the same link under DESTDIR.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null 2>&1 ||
  fail "DESTDIR install"
[ "$(readlink "$work/stage/usr/bin/kwizora")" = "../lib/kwizora/kwizora" ] || fail "DESTDIR link"
[ -f "$work/stage/usr/lib/kwizora/Default.kqb" ] || fail "DESTDIR data"

# ---------------------------------------------------------------- the installed program
start_x_server
private_home
printf '[Preferences]\nQAndAFile=Default.kqb\n' >"$settings"
mkdir -p "$work/fakebin"
# The desktop's opener, replaced by one that notes what it was asked to open.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened" >"$work/fakebin/xdg-open"
chmod +x "$work/fakebin/xdg-open"
export PATH="$work/fakebin:$PATH"

main_window() { window_id "ＫＷＩＺＯＲＡ" --onlyvisible; }
box() { window_id "$box_title" --onlyvisible; }
has_main() { has_window "ＫＷＩＺＯＲＡ" --onlyvisible; }
has_box() { has_window "$box_title" --onlyvisible; }
no_box() { no_window "$box_title" --onlyvisible; }
has_main_or_box() { has_main || has_box; }
# Pixels of a window darker than mid-grey: the amount of text in a box.
dark_pixels() {
  import -window "$1" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '$1 + $2 + $3 < 300 { n++ } END { print n + 0 }'
}
# Opens the third menu, "H・ヘルプ", from the first: Right twice.
open_help_menu() {
  xdotool mousemove $((X + 30)) $((Y + 8)) click 1
  sleep 0.5
  xdotool key Right Right
  sleep 0.3
}
close_box() {
  xdotool windowfocus --sync "$(box)" 2>/dev/null
  xdotool key Return
  until_ok 10 no_box || fail "$1: the box did not close"
}
# Its items are H, J, Q, A (separators skipped); Up wraps from the top to the last one.
show_info_box() {
  open_help_menu
  xdotool key Up Up Return
  until_ok 20 has_box || fail "$1: no information box"
  sleep 0.5
  [ -n "${KW_INSTALL_SHOTS:-}" ] && import -window "$(box)" "$KW_INSTALL_SHOTS/$1.png"
  dark_pixels "$(box)"
}
start_program() {
  (cd / && exec "$prefix/bin/kwizora") >>"$work/out" 2>&1 &
  pid=$!
}
wait_main() {
  until_ok 30 has_main || fail "$1: no window"
  wid="$(main_window)"
  read_geometry "$wid"
  until_ok 10 shows_entry || fail "$1: entry screen not shown: $(screen_probe)"
}
stop_program() {
  kill -TERM $pid
  until_ok 20 eval '! kill -0 $pid 2>/dev/null' || fail "$1: did not end on SIGTERM"
  wait $pid
  local status=$?
  [ $status -eq 0 ] || fail "$1: exit status $status: $(cat "$work/out")"
}

start_program
until_ok 30 has_main_or_box || fail "no window: $(cat "$work/out")"
has_box && fail "a box at start (Default.kqb not found?)"
wait_main "installed"
sleep 1
has_box && fail "a box came up on the entry screen"
wm_class="$(xprop -id "$wid" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')"
grep -qx "StartupWMClass=$wm_class" "$prefix/share/applications/$id.desktop" ||
  fail "window class '$wm_class' is not the desktop entry's StartupWMClass"

# H・ヘルプ → H・ヘルプ hands the help page beside the executable to the desktop.
open_help_menu
xdotool key Up Up Up Up Return
until_ok 20 test -s "$work/opened" || fail "the help page was not opened"
[ "$(cat "$work/opened")" = "$(realpath "$prog_dir")/KWIZORA.htm" ] ||
  fail "opened '$(cat "$work/opened")'"
sleep 0.5
has_box && fail "a box after opening the help"

found="$(show_info_box installed)"
close_box installed
stop_program installed

# The control: without Default.kqb the same start shows the missing-file box first.
mv "$prog_dir/Default.kqb" "$work/"
start_program
until_ok 30 has_main_or_box || fail "control: no window"
has_box || fail "control: no missing-file box without Default.kqb"
close_box "control, missing-file box"
wait_main control
missing="$(show_info_box control)"
close_box control
stop_program control
echo "install: information box: $found dark pixels with the set, $missing without"
[ "$found" -gt $((missing + 300)) ] ||
  fail "the information box shows no more with the set ($found dark pixels) than without ($missing)"

echo "install: 1 passed, 0 failed"
