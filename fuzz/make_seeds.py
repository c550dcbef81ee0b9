"""Seed corpora for the harnesses: small workbooks from the engine's writer,
python3-xlwt, openpyxl and LibreOffice, sorted into one folder per harness.

    /usr/bin/python3 fuzz/make_seeds.py OUT_DIR WRITE_SEEDS_BINARY

OUT_DIR/books holds the workbooks; OUT_DIR/cfb, OUT_DIR/xls and OUT_DIR/xlsx
the seeds: whole .xls files for cfb; whole .xls files and their bare
"Workbook" streams for xls; .xlsx packages and their parts in the harness's
"@@name" form for xlsx; the EncryptionInfo and EncryptedPackage streams of
the password-protected fixtures (tests/fixtures/protected) in that form for
xlsx too. LibreOffice is skipped when soffice is absent.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import xlrd.compdoc
import xlwt
from openpyxl.styles import Font


def xlwt_books(d):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    ws.write(0, 0, "生產資料檔路徑")
    ws.write(0, 1, "工單明細檔路徑")
    ws.write(1, 0, "D:\\data\\schedule.xls")
    wb.add_sheet("Sheet2")
    wb.add_sheet("Sheet3")
    wb.save(os.path.join(d, "xlwt-setup.xls"))

    wb = xlwt.Workbook(encoding="utf-8")
    date = xlwt.easyxf(num_format_str="yyyy/m/d")
    bold = xlwt.easyxf("font: bold on, name Arial; align: wrap on")
    for name in ("PC", "Server", "Wireless"):
        ws = wb.add_sheet(name)
        ws.write(0, 0, datetime.date(2026, 12, 15), date)
        ws.write(1, 0, "BWG-0001", bold)
        ws.write(1, 1, 12.5)
        ws.write(1, 2, 100)
        ws.write(1, 3, True)
        ws.write(2, 0, xlwt.Formula("B2*2"))
        ws.write(3, 0, xlwt.Formula('"a"&"b"'))
        ws.col(0).width = 6000
        ws.landscape = True
        ws.fit_num_pages = 1
        ws.set_selected(name == "Server")
    wb.save(os.path.join(d, "xlwt-schedule.xls"))


def openpyxl_books(d):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    ws["A1"] = "生產資料檔路徑"
    ws["B1"] = "工單明細檔路徑"
    ws["A2"] = "/data/schedule.xlsx"
    wb.create_sheet("Sheet2")
    wb.save(os.path.join(d, "openpyxl-setup.xlsx"))

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "PC"
    ws["A1"] = datetime.datetime(2026, 12, 15, 10, 30)
    ws["A1"].number_format = "yyyy/m/d h:mm"
    ws["A2"] = "BWG-0001"
    ws["A2"].font = Font(name="Free 3 of 9", bold=True, size=14)
    ws["B2"] = 12.5
    ws["C2"] = True
    ws["D2"] = "=B2*2"
    ws["E2"] = "_x0001_ control"
    ws.column_dimensions["A"].width = 30
    ws.page_setup.orientation = "landscape"
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    other = wb.create_sheet("Server")
    for r in range(1, 40):
        other.cell(row=r, column=1 + r % 5, value="text %d" % (r * 31))
    wb.active = 1
    wb.save(os.path.join(d, "openpyxl-schedule.xlsx"))


def libreoffice_books(d):
    if not shutil.which("soffice"):
        print("make_seeds: soffice is absent; no LibreOffice seeds", file=sys.stderr)
        return
    for src, fmt in (("xlwt-schedule.xls", "xlsx"), ("openpyxl-schedule.xlsx", "xls"), ("engine-CC.xls", "xlsx")):
        with tempfile.TemporaryDirectory() as tmp:
            profile = "-env:UserInstallation=file://" + os.path.join(tmp, "profile")
            subprocess.run(["soffice", profile, "--headless", "--norestore", "--convert-to", fmt, "--outdir", tmp,
                            os.path.join(d, src)], check=False, capture_output=True, timeout=180)
            out = os.path.join(tmp, os.path.splitext(src)[0] + "." + fmt)
            if os.path.exists(out):
                shutil.move(out, os.path.join(d, "libreoffice-" + os.path.basename(out)))


def parts_form(path):
    out = b""
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            out += b"@@" + info.filename.encode() + b"\n" + z.read(info) + b"\n"
    return out


def main():
    out, writer = sys.argv[1], sys.argv[2]
    books = os.path.join(out, "books")
    os.makedirs(books, exist_ok=True)
    subprocess.run([writer, books], check=True)
    xlwt_books(books)
    openpyxl_books(books)
    libreoffice_books(books)
    for h in ("cfb", "xls", "xlsx"):
        os.makedirs(os.path.join(out, h), exist_ok=True)
    for name in sorted(os.listdir(books)):
        path = os.path.join(books, name)
        if name.endswith(".xls"):
            shutil.copy(path, os.path.join(out, "cfb", name))
            shutil.copy(path, os.path.join(out, "xls", name))
            with open(path, "rb") as f:
                doc = xlrd.compdoc.CompDoc(f.read(), logfile=open(os.devnull, "w"))
            with open(os.path.join(out, "xls", name + ".stream"), "wb") as f:
                f.write(doc.get_named_stream("Workbook"))
        elif name.endswith(".xlsx"):
            shutil.copy(path, os.path.join(out, "xlsx", name))
            with open(os.path.join(out, "xlsx", name + ".parts"), "wb") as f:
                f.write(parts_form(path))
    # Packages protected with Excel's built-in password.
    encrypted = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "protected")
    for name in ("detail_velvet_standard.xlsx", "detail_velvet_agile.xlsx"):
        path = os.path.join(encrypted, name)
        with open(path, "rb") as f:
            doc = xlrd.compdoc.CompDoc(f.read(), logfile=open(os.devnull, "w"))
        with open(os.path.join(out, "xlsx", name + ".parts"), "wb") as f:
            for stream in ("EncryptionInfo", "EncryptedPackage"):
                f.write(b"@@" + stream.encode() + b"\n" + doc.get_named_stream(stream) + b"\n")


if __name__ == "__main__":
    main()
