#!/usr/bin/env bash
# Checks the packages in DIST (default dist/) as an office machine would meet
# them:
#   .deb: lintian reports no error, the desktop entry validates, dpkg installs
#         it, the installed wolist prints its version and runs a batch
#         conversion, and it removes cleanly;
#   .zip: holds wolist.exe, which prints its version under Wine.
# Needs root or sudo for dpkg. Exits 1 on the first failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dist="$(cd "${1:-dist}" && pwd)"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
fail() { echo "package check FAILED: $*" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

deb="$(ls "$dist"/wolist_*_amd64.deb | head -1)"
[ -f "$deb" ] || fail "no .deb in $dist"
version="$(dpkg-deb -f "$deb" Version)"
upstream="${version%-*}"
echo "checking $deb"

lintian --fail-on error "$deb" || fail "lintian reports errors"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/wolist.desktop" || fail "desktop entry"

# Install with its dependencies resolved, as apt would for a user.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null || fail "install"
dpkg -s wolist >/dev/null || fail "not installed"
[ "$(/usr/bin/wolist --version)" = "wolist $upstream" ] || fail "wolist --version: $(/usr/bin/wolist --version)"
man -w wolist >/dev/null || fail "man page"

# A batch conversion from the installed program on inputs written by xlwt.
mkdir "$work/office"
/usr/bin/python3 - "$work/office/schedule.xls" "$work/office/detail.xls" <<'PY'
import sys, xlwt
s = xlwt.Workbook()
for n in range(3):
    ws = s.add_sheet('Line %d' % (n + 1))
    ws.write(0, 0, '12/15')
    ws.write(1, 0, 'BWG-000001')
s.save(sys.argv[1])
d = xlwt.Workbook()
for n in range(4):
    ws = d.add_sheet('Kind %d' % (n + 1))
    ws.write(1, 2, 'No.')
d.get_sheet(0).write(2, 2, 'BWG-000001')
d.get_sheet(0).write(2, 3, 'twelve')
d.save(sys.argv[2])
PY
(cd "$work/office" &&
 env -u DISPLAY /usr/bin/wolist settings --schedule schedule.xls --detail detail.xls >/dev/null &&
 env -u DISPLAY LC_ALL=C.UTF-8 /usr/bin/wolist convert --from 2026/12/15 --to 2026/12/15 >"$work/count") ||
  fail "batch conversion from the installed program"
[ "$(cat "$work/count")" = "3" ] || fail "conversion count $(cat "$work/count"), expected 3"
/usr/bin/python3 - "$work/office/CC.xls" <<'PY' || fail "CC.xls read by xlrd"
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
assert sh.cell_value(2, 0) == 'BWG-000001' and sh.cell_value(2, 1) == 'twelve', [sh.row_values(r) for r in range(sh.nrows)]
PY

$SUDO dpkg -r wolist >/dev/null || fail "remove"
! dpkg -s wolist >/dev/null 2>&1 || fail "still installed after removal"
for f in $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}'); do
  [ ! -e "$f" ] || fail "$f left after removal"
done
echo "deb: lintian clean, installs, runs, removes"

zip="$(ls "$dist"/wolist-*-windows-x86_64.zip 2>/dev/null | head -1 || true)"
if [ -z "$zip" ]; then
  echo "zip: none in $dist (scripts/build-windows not run)"
  exit 0
fi
echo "checking $zip"
unzip -q "$zip" -d "$work/zip"
exe="$(find "$work/zip" -name wolist.exe | head -1)"
[ -n "$exe" ] || fail "no wolist.exe in $zip"
for f in README.md LICENSE; do [ -n "$(find "$work/zip" -name "$f")" ] || fail "no $f in $zip"; done
export WINEPREFIX="$work/wine" WINEDEBUG=-all
out="$(wine "$exe" --version 2>/dev/null | tr -d '\r')"
[ "$out" = "wolist $upstream" ] || fail "wolist.exe --version under Wine: '$out'"
echo "zip: wolist.exe runs under Wine"
