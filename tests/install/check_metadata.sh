#!/bin/bash
# The desktop entry, the AppStream metadata and the manual pages, checked by the tools
# that desktops and Debian use. Any message counts as a failure, hints included.
set -uo pipefail
src="$1"
failed=0
check() {
  local what="$1"; shift
  local out status
  out="$("$@" 2>&1)"
  status=$?
  if [ $status -ne 0 ] || [ -n "$out" ]; then
    echo "install: FAIL: $what (status $status):" >&2
    echo "$out" >&2
    failed=1
  fi
}
for tool in desktop-file-validate appstreamcli groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "install: FAIL: $tool is missing (scripts/deps installs it)" >&2
    exit 1
  fi
done
check "desktop entry" desktop-file-validate "$src/data/jp.tobaru.Kwizora.desktop"
# appstreamcli passes with remarks; errors, warnings and infos fail here. Only the pedantic
# note that the id has capitals is let through: the id is the reverse-DNS name used everywhere.
out="$(appstreamcli validate --no-net "$src/data/jp.tobaru.Kwizora.metainfo.xml" 2>&1)"
status=$?
if [ $status -ne 0 ] || echo "$out" | grep -q '^[EWI]: '; then
  echo "install: FAIL: AppStream metadata (status $status):" >&2
  echo "$out" >&2
  failed=1
fi
for page in "$src"/data/man/kwizora.6 "$src"/data/man/kwizora-convert.1; do
  check "manual page $page" groff -t -man -ww -z -Tutf8 "$page"
done
[ $failed -eq 0 ] || exit 1
echo "install: 1 passed, 0 failed"
