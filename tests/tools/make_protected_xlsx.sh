#!/usr/bin/env bash
# Regenerates the password-protected .xlsx fixtures in tests/fixtures/protected,
# each written by a program other than wolist:
#   detail_plain.xlsx              a work-order detail workbook (python3-openpyxl)
#   detail_velvet_standard.xlsx    its package under standard encryption
#                                  (AES-128, SHA-1) with Excel's built-in
#                                  password, by Apache POI (libapache-poi-java)
#   detail_velvet_agile.xlsx       its package under agile encryption (AES-256,
#                                  SHA-512, 100000 spins) with the built-in
#                                  password, by officecrypto-tool (npm)
#   detail_password_standard.xlsx, detail_password_agile.xlsx
#                                  the same with the password "password"
# Every encrypted file is checked to decrypt to detail_plain.xlsx byte for
# byte by python3-msoffcrypto-tool. Needs java, node/npm and those Debian
# packages; run by hand, not by the tests.
set -euo pipefail
tools="$(cd "$(dirname "$0")" && pwd)"
here="$tools/../fixtures/protected"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$here/detail_plain.xlsx" <<'PY'
import datetime, sys, openpyxl
wb = openpyxl.Workbook()
orders = [["BWG-000001", "BWG-000002"], ["BWF-000P01"], ["BWD-000003"], ["BWG-000P04"]]
for s, numbers in enumerate(orders):
    ws = wb.active if s == 0 else wb.create_sheet()
    ws.title = "Kind %d" % (s + 1)
    ws.cell(2, 3, "No.%d" % (s + 1)); ws.cell(2, 4, "數量"); ws.cell(2, 5, "Due"); ws.cell(2, 6, "品名")
    ws.cell(2, 24, "Note%d" % (s + 1))
    for i, number in enumerate(numbers):
        r = 3 + i
        ws.cell(r, 3, number)
        ws.cell(r, 4, 12.5 * (i + 1) + s)
        ws.cell(r, 5, datetime.date(2026, 1, 5 + i + s)).number_format = "yyyy/m/d"
        ws.cell(r, 6, "螺絲 M%d" % (3 + s + i))
        ws.cell(r, 20, "not copied")
        ws.cell(r, 24, " keep spaces ")
wb.save(sys.argv[1])
PY

poi=$(ls /usr/share/java/{poi,commons-collections4,commons-compress,commons-codec,commons-math3}.jar | tr '\n' ':')
for pw in VelvetSweatshop password; do
  out="$here/detail_velvet_standard.xlsx"
  [ "$pw" = password ] && out="$here/detail_password_standard.xlsx"
  java -cp "$poi" "$tools/PoiEncryptXlsx.java" "$here/detail_plain.xlsx" "$out" "$pw"
done

(cd "$work" && npm install --silent --no-audit --no-fund officecrypto-tool@0.0.19 >/dev/null)
NODE_PATH="$work/node_modules" node -e '
const oc = require("officecrypto-tool"), fs = require("fs");
const plain = fs.readFileSync(process.argv[1]);
fs.writeFileSync(process.argv[2], oc.encrypt(plain, {password: "VelvetSweatshop"}));
fs.writeFileSync(process.argv[3], oc.encrypt(plain, {password: "password"}));
' "$here/detail_plain.xlsx" "$here/detail_velvet_agile.xlsx" "$here/detail_password_agile.xlsx"

/usr/bin/python3 - "$here" <<'PY'
import io, os, sys, msoffcrypto
d = sys.argv[1]
plain = open(os.path.join(d, "detail_plain.xlsx"), "rb").read()
for name, password, kind in [("detail_velvet_standard.xlsx", "VelvetSweatshop", "standard"),
                             ("detail_password_standard.xlsx", "password", "standard"),
                             ("detail_velvet_agile.xlsx", "VelvetSweatshop", "agile"),
                             ("detail_password_agile.xlsx", "password", "agile")]:
    f = msoffcrypto.OfficeFile(open(os.path.join(d, name), "rb"))
    f.load_key(password=password)
    out = io.BytesIO()
    f.decrypt(out, **({"verify_integrity": True} if kind == "agile" else {}))
    assert f.type == kind, (name, f.type)
    assert out.getvalue() == plain, name
    print(name, kind, "decrypts to detail_plain.xlsx")
PY
