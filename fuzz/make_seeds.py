"""Seed corpora for the harnesses: small workbooks from the engine's writer,
python3-xlwt, openpyxl, LibreOffice and Gnumeric (Excel 5/95), Excel 2.x-5.0
streams built record by record, and Apache POI's protected fixtures
(tests/fixtures/protected), sorted into one folder per harness.

    /usr/bin/python3 fuzz/make_seeds.py OUT_DIR WRITE_SEEDS_BINARY

OUT_DIR/books holds the workbooks; OUT_DIR/cfb, OUT_DIR/xls, OUT_DIR/xlsx,
OUT_DIR/ods, OUT_DIR/text, OUT_DIR/sml and OUT_DIR/xml the seeds (ods: .ods packages that
LibreOffice saves, in both forms, and its .fods documents; text: CSV, tab-separated,
fixed-width, SYLK and DIF files written here and by LibreOffice, in the text
harness's framing; sml: small Excel 2003 XML Spreadsheets written here, in
UTF-8, UTF-16 and Big5): whole .xls files for cfb; whole .xls files, their bare "Workbook"
(or Excel 5/95 "Book") streams and the BIFF2-5 streams for xls; .xlsx
packages and their parts in the harness's "@@name" form for xlsx, and in
that form the EncryptionInfo and EncryptedPackage streams of the .xlsx
fixtures protected with Excel's built-in password (tests/fixtures/protected).
OUT_DIR/xlsb holds .xlsb packages that SheetJS (as scripts/install-sheetjs
installs it) saves from the workbooks, in both forms, and one built here
record by record with every kind of cell, in the "@@name" form.
OUT_DIR/xml holds each XML part of the .xlsx and .ods packages as a
document of its own, the .fods documents and the sml seeds.
LibreOffice, Gnumeric and SheetJS are skipped when soffice, ssconvert or
SheetJS is absent.
"""
import datetime
import os
import shutil
import struct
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
    for src, fmt in (("xlwt-schedule.xls", "xlsx"), ("openpyxl-schedule.xlsx", "xls"), ("engine-CC.xls", "xlsx"),
                     ("xlwt-schedule.xls", "ods"), ("openpyxl-schedule.xlsx", "fods"), ("engine-CC.xls", "ods"),
                     ("xlwt-schedule.xls", "csv"), ("xlwt-schedule.xls", "slk"), ("xlwt-schedule.xls", "dif")):
        with tempfile.TemporaryDirectory() as tmp:
            profile = "-env:UserInstallation=file://" + os.path.join(tmp, "profile")
            subprocess.run(["soffice", profile, "--headless", "--norestore", "--convert-to", fmt, "--outdir", tmp,
                            os.path.join(d, src)], check=False, capture_output=True, timeout=180)
            out = os.path.join(tmp, os.path.splitext(src)[0] + "." + fmt)
            if os.path.exists(out):
                shutil.move(out, os.path.join(d, "libreoffice-" + os.path.basename(out)))


def gnumeric_books(d):
    """Excel 95 (BIFF7) twins of the xlwt books, written by Gnumeric."""
    if not shutil.which("ssconvert"):
        print("make_seeds: ssconvert is absent; no Excel 95 seeds from Gnumeric", file=sys.stderr)
        return
    for src in ("xlwt-schedule.xls", "xlwt-setup.xls"):
        out = os.path.join(d, "gnumeric-biff7-" + src)
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", os.path.join(d, src), out],
                       check=False, capture_output=True, timeout=180)


def rec(rid, data):
    return struct.pack("<HH", rid, len(data)) + data


def str8(b, lenlen=1):
    return struct.pack("<B" if lenlen == 1 else "<H", len(b)) + b


def biff_streams():
    """Bare BIFF2-5 streams: name -> bytes."""
    eof = rec(0x000A, b"")
    out = {}
    # BIFF5 workbook (code page 950): fonts, a date format, XFs, one sheet.
    g = rec(0x0809, struct.pack("<HH4x", 0x0500, 0x0005)) + rec(0x0042, struct.pack("<H", 950))
    g += rec(0x0022, struct.pack("<H", 1))
    for _ in range(5):
        g += rec(0x0031, struct.pack("<HHHHHBBBx", 200, 0, 0x7FFF, 400, 0, 0, 0, 0x88) + str8("新細明體".encode("cp950")))
    g += rec(0x041E, struct.pack("<H", 164) + str8(b"yyyy/m/d"))
    g += rec(0x00E0, struct.pack("<HH12x", 0, 0)) + rec(0x00E0, struct.pack("<HH12x", 0, 164))
    name = "生產".encode("cp950")
    sheet_at = len(g) + len(rec(0x0085, b"\0" * 6 + str8(name))) + len(eof)
    g += rec(0x0085, struct.pack("<IBB", sheet_at, 0, 0) + str8(name)) + eof
    s = rec(0x0809, struct.pack("<HH4x", 0x0500, 0x0010))
    s += rec(0x0204, struct.pack("<HHH", 0, 0, 0) + str8("工單號碼".encode("cp950"), 2))
    s += rec(0x00D6, struct.pack("<HHH", 1, 0, 0) + str8(b"BWG-0001", 2) + b"\0")
    s += rec(0x0203, struct.pack("<HHHd", 2, 0, 1, 46371.0))
    s += rec(0x027E, struct.pack("<HHHI", 2, 1, 0, (12 << 2) | 2))
    s += rec(0x0006, struct.pack("<HHH6sHHIH", 3, 0, 0, b"\0" * 6, 0xFFFF, 0, 0, 0)) + rec(0x0207, str8(b"ab", 2))
    s += rec(0x0205, struct.pack("<HHHBB", 3, 1, 0, 7, 1))
    out["biff5-cp950.stream"] = g + s + eof
    # BIFF2: formats in order, cells naming font and format in their attributes, IXFE.
    b2 = rec(0x0009, struct.pack("<HH", 2, 0x0010)) + rec(0x0042, struct.pack("<H", 1252))
    b2 += rec(0x001E, str8(b"General")) + rec(0x001E, str8(b"d/m/yy")) + rec(0x0031, struct.pack("<HH", 200, 1) + str8(b"Arial"))
    b2 += rec(0x0002, struct.pack("<HH3sH", 0, 0, b"\0\0\0", 7)) + rec(0x0003, struct.pack("<HH3sd", 0, 1, b"\0\x01\0", 36526.0))
    b2 += rec(0x0004, struct.pack("<HH3s", 1, 0, b"\0\0\0") + str8(b"Stra\xdfe")) + rec(0x0005, struct.pack("<HH3sBB", 1, 1, b"\0\0\0", 1, 0))
    b2 += rec(0x0006, struct.pack("<HH3s6sHB", 2, 0, b"\0\0\0", b"\0" * 6, 0xFFFF, 0)) + rec(0x0007, str8(b"xyz"))
    b2 += rec(0x0044, struct.pack("<H", 0)) + rec(0x0003, struct.pack("<HH3sd", 3, 0, b"\x3f\0\0", 1.5))
    out["biff2.stream"] = b2 + eof
    # BIFF3 and BIFF4 worksheets with XF records.
    for version, bof, xf, fmt, label in ((3, 0x0209, 0x0243, 0x001E, b""), (4, 0x0409, 0x0443, 0x041E, b"\0\0")):
        b = rec(bof, struct.pack("<HHH", 0, 0x0010, 0)) + rec(0x0042, struct.pack("<H", 32769))
        b += rec(fmt, label + str8(b"General")) + rec(fmt, label + str8(b"yyyy-mm-dd"))
        b += rec(0x0231, struct.pack("<HHH", 200, 0, 0x7FFF) + str8(b"Arial"))
        b += rec(xf, b"\0\0" + b"\0" * 10) + rec(xf, b"\0\x01" + b"\0" * 10)
        b += rec(0x0203, struct.pack("<HHHd", 0, 0, 1, 36526.0)) + rec(0x0204, struct.pack("<HHH", 0, 1, 0) + str8(b"Caf\xe9", 2))
        b += rec(0x027E, struct.pack("<HHHI", 1, 0, 0, (5 << 2) | 2)) + rec(0x0201, struct.pack("<HHH", 1, 1, 1))
        b += rec(0x0406 if bof == 0x0409 else 0x0206, struct.pack("<HHHdHI", 2, 0, 0, 2.0, 0, 0))
        out["biff%d.stream" % version] = b + eof
    # BIFF4 workbook: each sheet after its SHEETHDR.
    w = rec(0x0409, struct.pack("<HHH", 0, 0x0100, 0)) + rec(0x0042, struct.pack("<H", 950))
    for nm in (b"Alpha", "工".encode("cp950")):
        sub = rec(0x0409, struct.pack("<HHH", 0, 0x0010, 0)) + rec(0x0204, struct.pack("<HHH", 0, 0, 0) + str8(nm, 2)) + eof
        w += rec(0x008F, struct.pack("<I", len(sub)) + str8(nm)) + sub
    out["biff4w.stream"] = w + eof
    return out


SML_PROLOG = ('<?mso-application progid="Excel.Sheet"?>\n'
              '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
              'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet" xmlns:x="urn:schemas-microsoft-com:office:excel" '
              'xmlns:html="http://www.w3.org/TR/REC-html40">\n')


def sml_seeds():
    """Excel 2003 XML Spreadsheets: name -> bytes."""
    styles = ('<Styles><Style ss:ID="Default" ss:Name="Normal"><Font ss:FontName="Arial" ss:Size="10"/></Style>'
              '<Style ss:ID="d"><NumberFormat ss:Format="Short Date"/></Style>'
              '<Style ss:ID="b" ss:Parent="d"><Font ss:Bold="1"/><NumberFormat ss:Format="0.00"/></Style></Styles>\n')
    schedule = ('<Worksheet ss:Name="生產"><Table><Column ss:Index="3" ss:StyleID="d"/>'
                '<Row><Cell ss:Index="2" ss:StyleID="d"><Data ss:Type="DateTime">2026-12-15T00:00:00.000</Data></Cell>'
                '<Cell><Data ss:Type="Number">46372</Data></Cell></Row>'
                '<Row ss:Index="3"><Cell ss:MergeAcross="1" ss:MergeDown="1"><Data ss:Type="String">BWG-0001</Data>'
                '<Comment><ss:Data>note</ss:Data></Comment></Cell><Cell ss:StyleID="b"><Data ss:Type="Number">12.5'
                '</Data></Cell><Cell><Data ss:Type="Boolean">1</Data></Cell><Cell><Data ss:Type="Error">#N/A</Data>'
                '</Cell></Row><Row ss:Span="2"/><Row><Cell><ss:Data ss:Type="String" '
                'xmlns="http://www.w3.org/TR/REC-html40"><B>工單</B><Font html:Color="#FF0000">號碼</Font></ss:Data>'
                '</Cell></Row></Table><WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel"><Selected/>'
                '<Panes><Pane><Number>3</Number><ActiveRow>2</ActiveRow></Pane></Panes></WorksheetOptions></Worksheet>\n'
                '<Worksheet ss:Name="Hidden"><Table><Row><Cell><Data ss:Type="String">x</Data></Cell></Row></Table>'
                '<WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel"><Visible>SheetHidden</Visible>'
                '</WorksheetOptions></Worksheet>\n')
    book = ('<ExcelWorkbook xmlns="urn:schemas-microsoft-com:office:excel"><ActiveSheet>0</ActiveSheet>'
            '</ExcelWorkbook>\n' + styles + schedule + '</Workbook>\n')
    return {
        "utf8.xml": ('<?xml version="1.0"?>\n' + SML_PROLOG + book).encode("utf-8"),
        "utf16.xml": ('<?xml version="1.0" encoding="UTF-16"?>\n' + SML_PROLOG + book).encode("utf-16"),
        "big5.xml": ('<?xml version="1.0" encoding="Big5"?>\n' + SML_PROLOG + book).encode("cp950"),
        "1904.xml": ('<?xml version="1.0"?>\n' + SML_PROLOG + '<ExcelWorkbook xmlns="urn:schemas-microsoft-com:office:'
                     'excel"><Date1904/></ExcelWorkbook>\n' + styles + schedule + '</Workbook>\n').encode("utf-8"),
        # The inside of a Workbook, which the harness wraps.
        "inside.xml": (styles + schedule).encode("utf-8"),
    }


def brt(rtype, body=b""):
    """A BIFF12 record: type and size 7 bits a byte, then the body."""
    head = bytes([rtype & 0x7F | 0x80, rtype >> 7]) if rtype >= 0x80 else bytes([rtype])
    size = len(body)
    while True:
        b, size = size & 0x7F, size >> 7
        head += bytes([b | 0x80 if size else b])
        if not size:
            return head + body


def wide(text):
    units = text.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


def xlsb_records_seed():
    """The sheet, styles and shared strings of a package with every cell
    record (the harness adds the workbook and relationships)."""
    cell = lambda col, xf=0: struct.pack("<II", col, xf)
    row = lambda rw: brt(0, struct.pack("<IIH", rw, 0, 300) + bytes(7))
    formula = struct.pack("<HI", 0, 3) + b"\x1e\x01\x00" + struct.pack("<I", 0)
    cells = [brt(1, cell(0, 1)), brt(2, cell(1) + struct.pack("<I", (5 << 2) | 2)), brt(3, cell(2) + b"\x07"),
             brt(4, cell(3) + b"\x01"), brt(5, cell(4, 1) + struct.pack("<d", 45000.5)), brt(6, cell(5) + wide("工單")),
             brt(7, cell(6) + struct.pack("<I", 1)), brt(8, cell(7) + wide("x") + formula),
             brt(9, cell(8) + struct.pack("<d", 2.5) + formula), brt(10, cell(9) + b"\x00" + formula),
             brt(11, cell(10) + b"\x2a" + formula), brt(62, cell(11) + b"\x01" + wide("rich") + struct.pack("<IHH", 1, 0, 0)),
             brt(16, struct.pack("<I", 0) + struct.pack("<d", 1.5)), brt(17, struct.pack("<I", 0) + wide("s")),
             brt(18, struct.pack("<II", 0, 0)), brt(35, b"\x01\x00\x00\x00") + brt(1, cell(0)) + brt(36)]
    sheet = brt(129) + brt(145) + row(0) + b"".join(cells) + row(1) + brt(13, struct.pack("<II", 0, (7 << 2) | 2)) + brt(146) + brt(130)
    font = struct.pack("<HHHHBBBB", 220, 0, 700, 0, 0, 2, 1, 0) + b"\x03\x08" + bytes(6) + b"\x02" + wide("Calibri")
    xf = lambda fmt: struct.pack("<HHHHHBBHBB", 0, fmt, 0, 0, 0, 0, 0, 0, 0, 0)
    styles = (brt(278) + brt(615, struct.pack("<I", 1)) + brt(44, struct.pack("<H", 164) + wide("yyyy/m/d")) + brt(616) +
              brt(611, struct.pack("<I", 1)) + brt(43, font) + brt(612) + brt(617, struct.pack("<I", 2)) + brt(47, xf(0)) +
              brt(47, xf(164)) + brt(618) + brt(279))
    strings = (brt(159, struct.pack("<II", 2, 2)) + brt(19, b"\x00" + wide("plain")) +
               brt(19, b"\x03" + wide("漢字") + struct.pack("<IHH", 1, 0, 0) + wide("かんじ")) + brt(160))
    out = b""
    for name, data in (("xl/worksheets/sheet1.bin", sheet), ("xl/styles.bin", styles), ("xl/sharedStrings.bin", strings)):
        out += b"@@" + name.encode() + b"\n" + data + b"\n"
    return out


def sheetjs_twins(books, d):
    """The workbooks saved as .xlsb by SheetJS, when it is installed."""
    cache = os.environ.get("WOLIST_CACHE") or os.path.join(os.path.expanduser("~"), ".cache", "wolist")
    modules = os.path.join(cache, "sheetjs", "node_modules")
    if not shutil.which("node") or not os.path.isdir(os.path.join(modules, "xlsx")):
        return
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools", "xlsb_twin.js")
    for name in sorted(os.listdir(books)):
        if name.endswith((".xls", ".xlsx")):
            out = os.path.join(d, os.path.splitext(name)[0] + ".xlsb")
            subprocess.run(["node", tool, os.path.join(books, name), out], env=dict(os.environ, NODE_PATH=modules),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if os.path.exists(out):
                with open(out + ".parts", "wb") as f:
                    f.write(parts_form(out))


def parts_form(path, keep=None):
    """The package's parts in the harnesses' "@@name" form; with `keep`, only those parts."""
    out = b""
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if keep is None or info.filename in keep:
                out += b"@@" + info.filename.encode() + b"\n" + z.read(info) + b"\n"
    return out


def xml_parts(path, d):
    """Each XML part of the package, as a document of its own (the xml harness's seeds)."""
    base = os.path.basename(path)
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            data = z.read(info)
            if data.lstrip(b"\xef\xbb\xbf \t\r\n")[:1] == b"<" and len(data) <= 256 * 1024:
                with open(os.path.join(d, base + "-" + info.filename.replace("/", "_")), "wb") as f:
                    f.write(data)


# The parts of an .ods that the reader reads (LibreOffice adds a thumbnail,
# metadata and empty folders, which would only weigh on the corpus).
ODS_PARTS = ("mimetype", "META-INF/manifest.xml", "content.xml", "styles.xml", "settings.xml")


def text_seeds():
    """Text files as planning systems, Excel, LibreOffice and Gnumeric write them."""
    return {
        "detail.csv": "No.,數量,Due\r\nBWG-0001,12.5,2026/1/5\r\n\"a,\"\"b\"\"\nc\",0030117,12%\r\n".encode(),
        "detail-big5.csv": "No.,品名\r\nBWG-0001,螺絲\r\n".encode("big5"),
        "detail-unicode.txt": b"\xff\xfe" + "No.\t品名\r\nBWG-0001\t12/15\r\n".encode("utf-16-le"),
        "detail.prn": "No.       Qty  Name\r\nBWG-0001   12  螺絲\r\nBWG-0002  130  墊片\r\n".encode(),
        "excel.slk": b"ID;PWXL;N;E\r\nP;PGeneral\r\nP;Pyyyy/m/d\r\nO;L;D;V0\r\nC;Y1;X1;K\"No.;;x\"\r\n"
                     b"F;P1;FG0G;X2\r\nC;K46027\r\nC;X3;KTRUE;ESUM(R1C2)\r\nE\r\n",
        "excel.dif": b"TABLE\r\n0,1\r\n\"EXCEL\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\n"
                     b"DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"x\"\"y\"\r\n0,12.5\r\nV\r\n"
                     b"0,1\r\nTRUE\r\n-1,0\r\nEOD\r\n",
    }


def main():
    out, writer = sys.argv[1], sys.argv[2]
    books = os.path.join(out, "books")
    os.makedirs(books, exist_ok=True)
    subprocess.run([writer, books], check=True)
    xlwt_books(books)
    openpyxl_books(books)
    libreoffice_books(books)
    gnumeric_books(books)
    # Apache POI's workbooks protected with Excel's built-in password: their
    # mutations reach the decryption under the reader.
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "protected")
    for name in ("schedule_velvet.xls", "detail_velvet.xls"):
        shutil.copy(os.path.join(fixtures, name), os.path.join(books, "poi-" + name))
    # web's seeds are kept in the tree (fuzz/seeds/web); its folder here stays empty.
    for h in ("cfb", "xls", "xlsx", "xlsb", "ods", "text", "web", "sml", "xml"):
        os.makedirs(os.path.join(out, h), exist_ok=True)
    for name, data in sml_seeds().items():
        for h in ("sml", "xml"):
            with open(os.path.join(out, h, name), "wb") as f:
                f.write(data)
    for name in sorted(os.listdir(books)):
        path = os.path.join(books, name)
        if name.endswith(".xls"):
            shutil.copy(path, os.path.join(out, "cfb", name))
            shutil.copy(path, os.path.join(out, "xls", name))
            with open(path, "rb") as f:
                doc = xlrd.compdoc.CompDoc(f.read(), logfile=open(os.devnull, "w"))
            with open(os.path.join(out, "xls", name + ".stream"), "wb") as f:
                f.write(doc.get_named_stream("Workbook") or doc.get_named_stream("Book"))
        elif name.endswith((".csv", ".slk", ".dif")):
            # The text harness's frame 0: the bytes as they are.
            with open(path, "rb") as f, open(os.path.join(out, "text", name), "wb") as g:
                g.write(b"\0" + f.read())
        elif name.endswith((".xlsx", ".ods")):
            h = "xlsx" if name.endswith(".xlsx") else "ods"
            shutil.copy(path, os.path.join(out, h, name))
            with open(os.path.join(out, h, name + ".parts"), "wb") as f:
                f.write(parts_form(path, ODS_PARTS if h == "ods" else None))
            xml_parts(path, os.path.join(out, "xml"))
        elif name.endswith(".fods"):
            shutil.copy(path, os.path.join(out, "ods", name))
            shutil.copy(path, os.path.join(out, "xml", name))
    sheetjs_twins(books, os.path.join(out, "xlsb"))
    with open(os.path.join(out, "xlsb", "records.parts"), "wb") as f:
        f.write(xlsb_records_seed())
    for name, data in text_seeds().items():
        with open(os.path.join(out, "text", name), "wb") as f:
            f.write(b"\0" + data)
    for name, data in biff_streams().items():
        with open(os.path.join(out, "xls", name), "wb") as f:
            f.write(data)
    # Packages protected with Excel's built-in password.
    protected = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "protected")
    for name in ("detail_velvet_standard.xlsx", "detail_velvet_agile.xlsx"):
        with open(os.path.join(protected, name), "rb") as f:
            doc = xlrd.compdoc.CompDoc(f.read(), logfile=open(os.devnull, "w"))
        with open(os.path.join(out, "xlsx", name + ".parts"), "wb") as f:
            for stream in ("EncryptionInfo", "EncryptedPackage"):
                f.write(b"@@" + stream.encode() + b"\n" + doc.get_named_stream(stream) + b"\n")


if __name__ == "__main__":
    main()
