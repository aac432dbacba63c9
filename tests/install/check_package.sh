#!/bin/bash
# Builds the Debian package with scripts/package from this build tree into a temporary
# folder and checks its name, its control fields and its file list.
set -uo pipefail
src="$1"
build="$2"
id=jp.tobaru.Kwizora
test_name=install
source "$(dirname "$0")/../support/shell.sh"
make_work

for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps installs dpkg-dev)"
done
# As a packager builds it: a plain Release configure of its own (warnings are not errors),
# kept in the tested tree so a second run only rebuilds what changed. The sanitizer tree
# packages itself: its file list is the same.
if [ "${3:-}" = release ]; then
  KW_PACKAGE_RELEASE_DIR="$build/package-release" bash "$src/scripts/package" "$work/out" >"$work/log" 2>&1 ||
    fail "scripts/package: $(tail -30 "$work/log")"
  grep -q "CMAKE_BUILD_TYPE:STRING=Release" "$build/package-release/CMakeCache.txt" || fail "not a Release tree"
  ! grep -q "KW_WERROR:BOOL=ON" "$build/package-release/CMakeCache.txt" || fail "the package tree forces -Werror"
else
  KW_PACKAGE_BUILD_DIR="$build" bash "$src/scripts/package" "$work/out" >"$work/log" 2>&1 ||
    fail "scripts/package: $(cat "$work/log")"
fi
arch="$(dpkg --print-architecture)"
deb="$work/out/kwizora_2.52-1_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work/out")"
[ "$(ls "$work/out")" = "$(basename "$deb")" ] || fail "left beside the package: $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kwizora ] || fail "Package: $(field Package)"
[ "$(field Version)" = 2.52-1 ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
# The dependencies are those dpkg-shlibdeps found in the executables.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libcsv3 libqt6httpserver6 \
           libqt6websockets6 libqrencode4; do
  field Depends | grep -q "\b$lib (>=" || fail "Depends lacks $lib: $(field Depends)"
done
field Depends | grep -q "qt6-translations-l10n" || fail "Depends lacks Qt's translations: $(field Depends)"
# SDL 2 (game controllers), SDL_mixer and libpulse (sound effects) are opened at run time.
field Depends | grep -q "libsdl2-2.0-0 (>= 2.24)" || fail "Depends lacks SDL 2: $(field Depends)"
field Depends | grep -q "\blibsdl2-mixer-2.0-0\b" || fail "Depends lacks SDL_mixer: $(field Depends)"
field Depends | grep -q "\blibpulse0\b" || fail "Depends lacks libpulse: $(field Depends)"
[ "$(field Recommends)" = "fonts-ipaexfont-gothic | fonts-noto-cjk | fonts-ipafont-gothic, xdg-utils" ] ||
  fail "Recommends: $(field Recommends)"

# Each line of the list: its mode, then its path (and the target of a link).
dpkg-deb -c "$deb" | awk '{ $2 = $3 = $4 = $5 = ""; print }' | tr -s ' ' >"$work/list"
expect() { grep -qxF -- "$1" "$work/list" || fail "not in the package: $1"; }
expect "lrwxrwxrwx ./usr/bin/kwizora -> ../lib/kwizora/kwizora"
expect "-rwxr-xr-x ./usr/bin/kwizora-convert"
expect "-rwxr-xr-x ./usr/lib/kwizora/kwizora"
expect "-rw-r--r-- ./usr/lib/kwizora/kwizora-phones.so"
expect "-rw-r--r-- ./usr/lib/kwizora/Default.kqb"
expect "-rw-r--r-- ./usr/lib/kwizora/KWIZORA.htm"
expect "-rw-r--r-- ./usr/lib/kwizora/Template.csv"
expect "-rw-r--r-- ./usr/lib/kwizora/$id.png"
expect "-rw-r--r-- ./usr/lib/kwizora/sounds/decide1.wav"
expect "-rw-r--r-- ./usr/lib/kwizora/sounds/winner.wav"
expect "-rw-r--r-- ./usr/share/applications/$id.desktop"
expect "-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml"
expect "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$id.svg"
for n in 16 32 48 128 256; do
  expect "-rw-r--r-- ./usr/share/icons/hicolor/${n}x${n}/apps/$id.png"
done
expect "-rw-r--r-- ./usr/share/man/man6/kwizora.6.gz"
expect "-rw-r--r-- ./usr/share/man/man1/kwizora-convert.1.gz"
# Nothing else: no tests, no build leftovers, nothing outside /usr.
known="usr/bin/kwizora|usr/bin/kwizora-convert|usr/lib/kwizora/(kwizora|kwizora-phones\.so|Default\.kqb|KWIZORA\.htm|Template\.csv|$id\.png)"
known="$known|usr/lib/kwizora/sounds/[a-z0-9]+\.wav"
known="$known|usr/share/(applications|metainfo|icons/hicolor/[a-z0-9x]+/apps)/$id\.[a-z.]+"
known="$known|usr/share/man/man[16]/kwizora(-convert)?\.[16]\.gz"
others="$(grep -v '^d' "$work/list" | grep -Ev "\./($known)( -> .*)?$")"
[ -z "$others" ] || fail "unexpected files in the package: $others"
grep -v '^d' "$work/list" | grep -v ' \./usr/' && fail "files outside /usr"

dpkg-deb -x "$deb" "$work/root"
# The phone module finds every symbol it needs in the packaged program or its own libraries.
lib="$work/root/usr/lib/kwizora"
needed="$(nm -D --undefined-only "$lib/kwizora-phones.so" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' | sort -u)"
provided="$( (nm -D --defined-only "$lib/kwizora"
              for dep in $(ldd "$lib/kwizora-phones.so" | awk '/=>/ { print $3 }'); do
                nm -D --defined-only "$dep"
              done) | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u)"
missing="$(comm -23 <(echo "$needed") <(echo "$provided"))"
[ -z "$missing" ] || fail "the phone module needs what nothing provides: $missing"

# The packaged converter reads the packaged question set.
"$work/root/usr/bin/kwizora-convert" --info "$work/root/usr/lib/kwizora/Default.kqb" >"$work/info" ||
  fail "packaged kwizora-convert: $(cat "$work/info")"
grep -qx "author: TOBARU" "$work/info" || fail "packaged set: $(cat "$work/info")"
echo "install: 1 passed, 0 failed"
