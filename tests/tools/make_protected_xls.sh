#!/usr/bin/env bash
# Makes the protected .xls fixtures in tests/fixtures/protected/ again:
# a schedule and a detail workbook written by python3-xlwt, then written by
# Apache POI (libapache-poi-java) as plain twins and as copies protected with
# Excel's built-in password "VelvetSweatshop" (RC4 CryptoAPI); the detail
# workbook also with a password of its own ("password").
#   tests/tools/make_protected_xls.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../fixtures/protected"
"$here/../../scripts/install-packages" make_protected_xls libapache-poi-java default-jdk-headless python3-xlwt
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# A schedule of three sheets with the day 2026/12/15 at B1 and "12/16" at
# C1 and work orders below them; a detail workbook of four sheets with
# headings in row 2 and the orders' lines.
/usr/bin/python3 - "$work/schedule.xls" "$work/detail.xls" <<'PY'
import sys, datetime, xlwt
day = xlwt.easyxf(num_format_str='yyyy/m/d')
orders = {1: ['BWG-000101', 'BWF-000102', 'BWG-000103 urgent'], 2: ['BWG-000201', 'BWX-9']}
book = xlwt.Workbook()
for name in ('A', 'B', 'C'):
    sheet = book.add_sheet('Line ' + name)
    sheet.write(0, 1, datetime.date(2026, 12, 15), day)
    sheet.write(0, 2, '12/16')
    for column, numbers in orders.items():
        for row, number in enumerate(numbers, start=1):
            sheet.write(row, column, number)
book.save(sys.argv[1])
book = xlwt.Workbook()
for kind in range(1, 5):
    sheet = book.add_sheet('Kind %d' % kind)
    for column, heading in ((2, 'No.'), (3, 'Qty'), (5, u'\u54c1\u540d'), (23, 'Due')):
        sheet.write(1, column, '%s%d' % (heading, kind))
lines = book.get_sheet(0)
for row, (number, qty, name) in enumerate([('BWG-000101', 4, u'\u87ba\u7d72'), ('BWG-000103', 2.5, 'Bolt'),
                                           ('BWG-000201', 7, u'\u588a\u7247')], start=2):
    lines.write(row, 2, number); lines.write(row, 3, qty); lines.write(row, 5, name)
    lines.write(row, 4, datetime.date(2026, 12, 1 + row), day)
book.get_sheet(1).write(2, 2, 'BWF-000102'); book.get_sheet(1).write(2, 3, 1)
book.save(sys.argv[2])
PY

cp=/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar
javac -d "$work" -cp "$cp" "$here/ProtectXls.java"
java -cp "$work:$cp" ProtectXls "$work/schedule.xls" "$out/schedule_plain.xls" "$out/schedule_velvet.xls" VelvetSweatshop
java -cp "$work:$cp" ProtectXls "$work/detail.xls" "$out/detail_plain.xls" "$out/detail_velvet.xls" VelvetSweatshop
java -cp "$work:$cp" ProtectXls "$work/detail.xls" "$work/unused.xls" "$out/detail_password.xls" password
ls -l "$out"
