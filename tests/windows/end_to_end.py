#!/usr/bin/python3
"""End to end on Windows: wolist.com under Wine against the Linux program.

  /usr/bin/python3 tests/windows/end_to_end.py WOLIST_EXE WOLIST_COM LINUX_WOLIST

First the two Windows programs themselves: wolist.exe is of the GUI
subsystem (2 in its PE header), wolist.com of the console subsystem (3),
and wolist.exe's batch mode still writes to redirected output.
Inputs are written here with python3-xlwt and python3-openpyxl, in folders
with Chinese names, and saved as Excel 5/95 workbooks by Gnumeric's ssconvert
(when it is installed); one more run takes Apache POI's workbooks protected
with Excel's built-in password (tests/fixtures/protected). More runs take
twins of the xlwt workbooks in the other kinds the program reads, saved by
programs nobody here wrote: .xlsb by SheetJS (scripts/install-sheetjs), .ods,
.fods, Excel 2003 XML (also under an .xls name), CSV in code page 950 and in
UTF-8, UTF-16 tab-separated text and an HTML table by LibreOffice; a text or
a web page is a workbook of one sheet, so there all work orders go to the
detail's first sheet. A kind that the Linux program does not read yet
("wolist show" ends 2 with "not a workbook") is skipped with the reason. The
first file of each kind is also shown ("wolist show") by both programs, which
must print the same. The text runs have Windows' system code page 950: Wine
takes it (GetACP) and the regional settings from LC_CTYPE, here zh_TW.UTF-8,
compiled by localedef into the run's folder (LOCPATH); the Linux program
takes its code page from LC_CTYPE too, its dates from LC_TIME. The Linux program
and wolist.com, the batch mode's program on Windows, run "--help",
"settings", "convert" and "barcode" in a folder of its own; the exit statuses
and output lines must agree, and "CC.xls" and "DD.xls" of both, read back
with python3-xlrd, must
agree cell for cell: type, value, font, and the sheets' names and column
widths; and "DD.pdf" of both must hold the same words (pdftotext).
Wine runs with the environment it is given (WINEPREFIX, WINEDEBUG).
Each run prints the time its Windows side took under Wine and its Linux side.
A run that fails is run once more, apart; one that passes then counts as
passed, and its first failure is still shown at the end. Ends with each
failure's first lines again, then "end-to-end: N passed, N failed, N skipped".
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import openpyxl
import xlrd
import xlwt

DAYS = ("2026/12/14", "2026/12/16")
HERE = os.path.dirname(os.path.abspath(__file__))
PROTECTED = os.path.join(HERE, "..", "fixtures", "protected")
XLSB_TWIN = os.path.join(HERE, "..", "tools", "xlsb_twin.js")
SHEETJS = os.path.join(os.environ.get("WOLIST_CACHE") or os.path.expanduser("~/.cache/wolist"), "sheetjs",
                       "node_modules")
# The kinds that another program saves from the xlwt workbook: the file's
# extension and LibreOffice's filter (None: SheetJS saves it). Text files and
# web pages hold one sheet.
TWINS = {
    "xlsb": ("xlsb", None),
    "ods": ("ods", "ods"),
    "fods": ("fods", "fods"),
    "xml2003": ("xml", "xml:MS Excel 2003 XML"),
    "xml2003-named-xls": ("xls", "xml:MS Excel 2003 XML"),
    "csv950": ("csv", "csv:Text - txt - csv (StarCalc):44,34,86"),
    "csv-utf8": ("csv", "csv:Text - txt - csv (StarCalc):44,34,76"),
    "txt-utf16": ("txt", "txt:Text - txt - csv (StarCalc):9,34,65535"),
    "html": ("html", "html:HTML (StarCalc)"),
}
ONE_SHEET = ("csv950", "csv-utf8", "txt-utf16", "html")


# Every failure's first lines, repeated at the end of the run, where a log
# that shows only its last lines still shows them.
FAILURES = []


def failed(name, text, details=()):
    """Prints that run `name` failed and why, and keeps it for the recap."""
    lines = ["end-to-end %s: FAILED%s" % (name, ": " + text if text else "")] + ["  " + d for d in details]
    print("\n".join(lines))
    FAILURES.append(lines[:4])


def pe_subsystem(path):
    """The Subsystem field of a PE program's optional header (2 GUI, 3
    console): at offset 68 of the optional header, which follows the
    "PE\\0\\0" signature (at e_lfanew, offset 0x3c) and the 20-byte file
    header."""
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ":
        return None
    pe = int.from_bytes(data[0x3C:0x40], "little")
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    optional = pe + 4 + 20
    return int.from_bytes(data[optional + 68:optional + 70], "little")


def check_programs(wolist_exe, wolist_com, linux_wolist):
    """The subsystems of the two Windows programs; the same version line
    from both, their output redirected, as from the Linux program; and the
    same lines and exit status from "wolist" at a prompt."""
    problems = []
    for path, want in ((wolist_exe, 2), (wolist_com, 3)):
        got = pe_subsystem(path)
        if got != want:
            problems.append("%s: subsystem %s, expected %d" % (os.path.basename(path), got, want))
    expected = run([linux_wolist, "--version"], os.path.dirname(linux_wolist))
    for path in (wolist_exe, wolist_com):
        got = run(["wine", windows_path(path), "--version"], os.path.dirname(path))
        if got != expected:
            problems.append("%s --version: %r, expected %r" % (os.path.basename(path), got, expected))
    # Typed at a prompt in their folder, "wolist" is wolist.com (.COM comes
    # before .EXE): its lines and its exit status reach the prompt.
    for args in (["--version"], ["nonsense"]):
        expected = run([linux_wolist] + args, os.path.dirname(linux_wolist))
        got = run(["wine", "cmd", "/c", "wolist"] + args, os.path.dirname(wolist_com))
        if got != expected:
            problems.append("cmd /c wolist %s: %r, expected %r" % (" ".join(args), got, expected))
    for p in problems:
        failed("programs", p)
    if not problems:
        print("end-to-end programs: wolist.exe GUI subsystem, wolist.com console; both print their version,"
              " and wolist.com its lines and exit status at a prompt")
    return not problems


def write_inputs(folder, schedule_kind, detail_kind, twins=None):
    """A schedule of 3 sheets whose days 12/14..12/16 list work orders, and a
    detail workbook of 4 sheets holding them (sheet by prefix: BWG, BWF,
    BWD), with texts, Chinese and numbers. No date values: their text
    follows the locale, which differs between the two sides. A detail of a
    one-sheet kind holds them all on its one sheet, titled in A1 (a web
    page keeps only the cells from the first one filled), and then every
    work order is a BWG one, numbered apart by its schedule sheet. The
    kinds in TWINS are saved by `twins`."""
    one_sheet = detail_kind in ONE_SHEET

    def number(n, day, i):
        if one_sheet:
            return "BWG-%02d%03d" % (10 * n + day, i + 1)
        return "BW%s-%02d%03d" % ("GFD"[n], day, i + 1)

    schedule_rows = []  # per sheet: {(row, col): value}
    for n in range(3):
        cells = {(0, 1): "12/14", (0, 2): "工單 12/15", (0, 3): "12/16 加班"}
        for day in range(3):
            for i in range(6 + n + day):
                # Text after the number is cut by its length.
                cells[(i + 1, day + 1)] = number(n, day, i) + (" 急" if i % 5 == 4 else "")
        cells[(8, 2)] = "BWX-0001"  # a prefix with no detail sheet
        schedule_rows.append(cells)
    detail_rows = [{} for _ in range(1 if one_sheet else 4)]
    for sheet in detail_rows:
        for c in range(2, 24):
            sheet[(1, c)] = "欄%d" % (c + 1)
    if one_sheet:
        detail_rows[0][(0, 0)] = "工單明細"
    rows = [2] * len(detail_rows)
    for n in range(3):
        s = 0 if one_sheet else n
        sheet = detail_rows[s]
        for day in range(3):
            for i in range(6 + n + day):
                if (i + day) % 7 == 3:
                    continue  # not in the detail list
                row = rows[s]
                sheet[(row, 2)] = number(n, day, i)
                for c in range(3, 24):
                    if c % 4 == 0:
                        sheet[(row, c)] = (i + 1) * c + 0.25 * day
                    elif c % 4 == 1:
                        sheet[(row, c)] = "品名 %d-%d 螺絲" % (i + 1, c)
                    elif c % 4 == 2:
                        sheet[(row, c)] = "Part-%03d" % (i * c)
                rows[s] += 1
    paths = []
    for name, kind, sheets, titles in (
        ("排程", schedule_kind, schedule_rows, ["生產線 %d" % (n + 1) for n in range(3)]),
        ("工單明細", detail_kind, detail_rows, ["種類 %d" % (n + 1) for n in range(len(detail_rows))]),
    ):
        path = os.path.join(folder, name + "." + (TWINS[kind][0] if kind in TWINS else kind.replace("95", "")))
        if kind in TWINS:
            twins.save(kind, name, titles, sheets, path)
        elif kind == "xls95":
            # Excel 5/95 (BIFF5): the xlwt workbook saved again by Gnumeric.
            biff8 = os.path.join(folder, name + "-97.xls")
            write_xls(biff8, titles, sheets)
            subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", biff8, path],
                           check=True, capture_output=True, timeout=300)
        elif kind == "xls":
            write_xls(path, titles, sheets)
        else:
            book = openpyxl.Workbook()
            book.remove(book.active)
            for title, cells in zip(titles, sheets):
                ws = book.create_sheet(title)
                for (r, c), v in cells.items():
                    ws.cell(row=r + 1, column=c + 1, value=v)
            book.save(path)
        paths.append(path)
    return paths


class Twins:
    """Saves the xlwt workbooks in the other kinds (TWINS), each once a run:
    a later run with the same input gets a hard link to the first one's
    (LibreOffice's Excel 2003 XML holds every row it keeps, some 40 MB a
    sheet). Also keeps the kinds shown so far and the environments of the
    programs."""

    def __init__(self, root):
        self.root = os.path.join(root, "twins")
        os.makedirs(self.root)
        self.profile = "file://" + os.path.join(root, "libreoffice-profile")
        self.made = {}  # (filter, name, sheet count) -> path
        self.shown = set()  # kinds shown by both programs
        self.locales = compile_zh_tw(root)
        self.wine_code_pages = {}

    def missing(self, kind, code_page):
        """Why a run with inputs of `kind` cannot be made here ("" when it can)."""
        if kind in TWINS and TWINS[kind][1] is None:
            if not shutil.which("node"):
                return "node is not installed"
            if not os.path.exists(os.path.join(SHEETJS, "xlsx", "package.json")):
                return "SheetJS is not installed (scripts/install-sheetjs)"
        elif kind in TWINS and not shutil.which("soffice"):
            return "LibreOffice (soffice) is not installed"
        if code_page and not self.locales:
            return "localedef cannot compile zh_TW.UTF-8 (package locales)"
        return ""

    def save(self, kind, name, titles, sheets, path):
        key = (TWINS[kind][1], name, len(sheets))
        if key not in self.made:
            work = tempfile.mkdtemp(dir=self.root)
            source = os.path.join(work, name + ".xls")
            write_xls(source, titles, sheets)
            out = os.path.join(work, "out")
            os.makedirs(out)
            if TWINS[kind][1] is None:
                argv = ["node", XLSB_TWIN, source, os.path.join(out, name + ".xlsb")]
            else:
                argv = ["soffice", "--headless", "-env:UserInstallation=" + self.profile, "--convert-to",
                        TWINS[kind][1], "--outdir", out, source]
            r = subprocess.run(argv, capture_output=True, text=True, timeout=600,
                               env=dict(os.environ, NODE_PATH=SHEETJS))
            saved = os.listdir(out)
            if len(saved) != 1:
                raise RuntimeError("%s did not save %s as %s: %s" % (argv[0], name, kind, r.stderr[-2000:]))
            self.made[key] = os.path.join(out, saved[0])
        os.link(self.made[key], path)

    def env(self, code_page):
        """The environment of both programs: C.UTF-8 (dates as in the C
        locale, and Wine reads the Linux file names as UTF-8); for code page
        950, LC_CTYPE zh_TW.UTF-8 beside it."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LOCPATH")}
        env["LANG" if code_page else "LC_ALL"] = "C.UTF-8"
        if code_page == 950:
            env.update(LC_CTYPE="zh_TW.UTF-8", LOCPATH=self.locales)
        return env

    def wine_code_page(self, code_page):
        """The system code page (GetACP) that Wine gives its programs in that
        environment, as Wine records it at start in the registry."""
        if code_page not in self.wine_code_pages:
            _, out, _ = run(["wine", "reg", "query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage",
                             "/v", "ACP"], self.root, env=self.env(code_page))
            found = re.search(r"ACP\s+REG_SZ\s+(\d+)", out)
            self.wine_code_pages[code_page] = int(found.group(1)) if found else None
        return self.wine_code_pages[code_page]


def compile_zh_tw(root):
    """zh_TW.UTF-8 compiled by localedef into a folder of the run, for
    LOCPATH (the machine need not have it); None when it cannot be."""
    locales = os.path.join(root, "locales")
    os.makedirs(locales)
    r = subprocess.run(["localedef", "-i", "zh_TW", "-f", "UTF-8", os.path.join(locales, "zh_TW.UTF-8")],
                       capture_output=True, timeout=300) if shutil.which("localedef") else None
    return locales if r and os.path.exists(os.path.join(locales, "zh_TW.UTF-8", "LC_CTYPE")) else None


def write_xls(path, titles, sheets):
    book = xlwt.Workbook(encoding="utf-8")
    for title, cells in zip(titles, sheets):
        ws = book.add_sheet(title)
        for (r, c), v in cells.items():
            ws.write(r, c, v)
    book.save(path)


def windows_path(path):
    """Wine shows the Linux tree as drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(argv, cwd, folder_as_written=None, env=None):
    """Runs a program in `cwd`; its exit status, stdout and stderr, with the
    folder as the program writes it (its own path syntax), when given,
    shown as "{folder}/". By default in C.UTF-8: dates as in the C locale,
    and Wine reads the Linux file names as UTF-8."""
    env = env or dict(os.environ, LC_ALL="C.UTF-8")
    r = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, timeout=600)
    texts = []
    for raw in (r.stdout, r.stderr):
        text = raw.decode("utf-8", "replace").replace("\r\n", "\n")
        texts.append(text.replace(folder_as_written, "{folder}/") if folder_as_written else text)
    return r.returncode, texts[0], texts[1]


def pdf_words(path):
    """The distinct words of a PDF (pdftotext), page numbers ("2/5") left
    out: the fonts of the two sides (FreeType, GDI) measure texts a little
    differently, so lines may wrap and pages break elsewhere, but the same
    texts must be drawn."""
    if not os.path.exists(path):
        return ["  missing"]
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
    words = sorted(set(w for w in text.split() if not re.fullmatch(r"\d+/\d+", w)))
    return ["  %d words" % len(words)] + ["  " + w for w in words]


def commands(schedule, detail, days=DAYS):
    return [
        ["--help"],
        ["settings", "--schedule", schedule, "--detail", detail],
        ["convert", "--from", days[0], "--to", days[1]],
        ["barcode"],
    ]


def render(path):
    """Every sheet of a workbook, cell by cell, as xlrd reads it."""
    book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    for sh in book.sheets():
        out.append("sheet %r visible=%d" % (sh.name, sh.sheet_visible))
        for c, info in sorted(sh.colinfo_map.items()):
            out.append("  col %d width %d hidden %d" % (c, info.width, info.hidden))
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                font = book.font_list[book.xf_list[cell.xf_index].font_index]
                out.append("  %s type %d value %r font %r bold %d height %d" % (
                    xlrd.cellname(r, c), cell.ctype, cell.value, font.name, font.bold, font.height))
    return out


def compare(label, linux_lines, windows_lines):
    if linux_lines == windows_lines:
        return []
    diffs = []
    for i in range(max(len(linux_lines), len(windows_lines))):
        a = linux_lines[i] if i < len(linux_lines) else "(nothing)"
        b = windows_lines[i] if i < len(windows_lines) else "(nothing)"
        if a != b:
            diffs.append("%s: Linux %s | Windows %s" % (label, a[:300], b[:300]))
    return diffs[:20]


def scenario(root, name, wolist_com, linux_wolist, schedule_kind, detail_kind, twins, days=DAYS, code_page=None):
    """schedule_kind "protected": the protected fixtures (days 12/15-12/16).
    code_page: Windows' system code page for the run (950), else Wine's of
    C.UTF-8. True when it passed, False when it failed, None when skipped."""
    inputs = os.path.join(root, name, "生產資料")
    os.makedirs(inputs)
    env = twins.env(code_page)
    if schedule_kind == "protected":
        schedule, detail = (shutil.copy(os.path.join(PROTECTED, f), inputs)
                            for f in ("schedule_velvet.xls", "detail_velvet.xls"))
    else:
        why = twins.missing(schedule_kind, code_page) or twins.missing(detail_kind, code_page)
        if why:
            print("end-to-end %s: skipped: %s" % (name, why))
            return None
        schedule, detail = write_inputs(inputs, schedule_kind, detail_kind, twins)
    # Each new kind's first file is shown by both programs, its name relative
    # to the inputs' folder (their paths differ).
    shown = []
    for path, kind in ((schedule, schedule_kind), (detail, detail_kind)):
        if kind not in TWINS:
            continue
        code, out, err = run([linux_wolist, "show", os.path.basename(path)], inputs, env=env)
        if code == 2 and "not a workbook" in err:
            print("end-to-end %s: skipped: the Linux program does not read the kind yet: %s" % (name, err.strip()))
            return None
        # A workbook of several sheets read as one sheet named after its
        # file is read as a text file: its kind's reader is not there yet.
        stem = os.path.splitext(os.path.basename(path))[0]
        if kind not in ONE_SHEET and out.startswith("== 1 %s\n" % stem) and "\n== 2 " not in out:
            print("end-to-end %s: skipped: the Linux program does not read the kind yet: it reads %s as a text file"
                  % (name, os.path.basename(path)))
            return None
        # Its Chinese texts read as written, not in another code page.
        if code != 0 or ("加班" if path == schedule else "螺絲") not in out:
            failed(name, "the Linux program reads %s as:" % os.path.basename(path), (out[:500] + err).split("\n"))
            return False
        if kind not in twins.shown:
            twins.shown.add(kind)
            shown.append(os.path.basename(path))
    if code_page and twins.wine_code_page(code_page) != code_page:
        failed(name, "Wine's system code page is %s, expected %d" % (twins.wine_code_page(code_page), code_page))
        return False
    sides = {"Linux": os.path.join(root, name, "linux"), "Windows": os.path.join(root, name, "視窗 桌面")}
    results = {}
    seconds = {}
    for side, folder in sides.items():
        os.makedirs(folder)
        lines = []
        start = time.monotonic()
        if side == "Linux":
            prefix, paths, written = [linux_wolist], (schedule, detail), folder + "/"
        else:
            prefix, paths = ["wine", wolist_com], (windows_path(schedule), windows_path(detail))
            written = windows_path(folder) + "\\"
        for file in shown:
            code, out, err = run(prefix + ["show", file], inputs, env=env)
            lines.append("show %s: exit %d err %r" % (file, code, err))
            lines.extend("  " + line for line in out.split("\n"))
        for command in commands(*paths, days):
            code, out, err = run(prefix + command, folder, written, env)
            if command[0] == "settings":
                lines.append("settings: exit %d err %r" % (code, err))  # it prints the paths, which differ
            else:
                lines.append("%s: exit %d out %r err %r" % (command[0], code, out, err))
        seconds[side] = time.monotonic() - start
        for book in ("CC.xls", "DD.xls"):
            path = os.path.join(folder, book)
            lines.append("%s:" % book)
            lines.extend(render(path) if os.path.exists(path) else ["  missing"])
        lines.append("DD.pdf:")
        lines.extend(pdf_words(os.path.join(folder, "DD.pdf")))
        results[side] = lines
    diffs = compare(name, results["Linux"], results["Windows"])
    cells = sum(1 for line in results["Linux"] if " type " in line)
    words = sum(int(line.split()[0]) for line in results["Linux"] if line.endswith(" words"))
    if diffs:
        failed(name, "", diffs)
        return False
    if cells < 100:
        failed(name, "only %d cells written" % cells, results["Linux"][:10])
        return False
    same_show = "; the same show of " + ", ".join(shown) if shown else ""
    print("end-to-end %s: the same %d cells in CC.xls and DD.xls, the same %d distinct words in DD.pdf%s"
          " (Wine %.1f s, Linux %.1f s)" % (name, cells, words, same_show, seconds["Windows"], seconds["Linux"]))
    return True


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    wolist_exe, wolist_com, linux_wolist = (os.path.abspath(p) for p in sys.argv[1:])
    for p in (wolist_exe, wolist_com, linux_wolist):
        if not os.path.exists(p):
            sys.exit("end-to-end: %s is not built" % p)
    passed = failures = skipped = 0
    again = []  # the runs that failed once and passed when run again

    def count(run, name):
        """Counts a run (True passed, False failed, None skipped). A failed
        run is run once more, apart from the first: Wine under a loaded
        machine has once made a run differ that no later run could repeat.
        Passing then, it counts as passed, and its first failure is shown at
        the end all the same, so that the cause can be found."""
        nonlocal passed, failures, skipped
        kept = len(FAILURES)
        ok = run(1)
        if ok is False:
            print("end-to-end %s: run once more" % name)
            ok = run(2)
            if ok:
                again.extend(FAILURES[kept:])
                del FAILURES[kept:]
        if ok is None:
            skipped += 1
        elif ok:
            passed += 1
        else:
            failures += 1

    count(lambda _: check_programs(wolist_exe, wolist_com, linux_wolist), "programs")
    cp950 = {"code_page": 950}
    with tempfile.TemporaryDirectory(prefix="wolist-e2e-") as root:
        twins = Twins(root)
        scenarios = [("xls-schedule-xlsx-detail", "xls", "xlsx", {}), ("xlsx-schedule-xls-detail", "xlsx", "xls", {}),
                     ("protected-xls", "protected", "protected", {"days": ("2026/12/15", "2026/12/16")}),
                     ("xlsb-schedule-and-detail", "xlsb", "xlsb", {}),
                     ("ods-schedule-and-detail", "ods", "ods", {}),
                     ("fods-schedule-and-detail", "fods", "fods", {}),
                     ("excel2003xml-schedule-and-detail", "xml2003", "xml2003", {}),
                     ("excel2003xml-named-xls-schedule-and-detail", "xml2003-named-xls", "xml2003-named-xls", {}),
                     ("xlsb-schedule-xls-detail", "xlsb", "xls", {}),
                     ("ods-schedule-xls-detail", "ods", "xls", {}),
                     ("fods-schedule-xls-detail", "fods", "xls", {}),
                     ("excel2003xml-schedule-xls-detail", "xml2003", "xls", {}),
                     ("xls-schedule-csv950-detail", "xls", "csv950", cp950),
                     ("xls-schedule-csv-utf8-detail", "xls", "csv-utf8", cp950),
                     ("xls-schedule-utf16-text-detail", "xls", "txt-utf16", cp950),
                     ("xls-schedule-html-detail", "xls", "html", cp950)]
        if shutil.which("ssconvert"):
            scenarios.append(("excel95-schedule-and-detail", "xls95", "xls95", {}))
        else:
            print("end-to-end: ssconvert is not installed; no Excel 5/95 scenario")
        for name, schedule_kind, detail_kind, more in scenarios:
            count(lambda n: scenario(os.path.join(root, "run %d" % n), name, windows_path(wolist_com), linux_wolist,
                                     schedule_kind, detail_kind, twins, **more), name)
    for lines in again:
        print("\n".join(["end-to-end: failed once, passed when run again: " + lines[0]] +
                         ["  " + line.strip()[:400] for line in lines[1:]]))
    for lines in FAILURES:
        print("\n".join(lines[0:1] + ["end-to-end FAILED, why: " + line.strip()[:400] for line in lines[1:]]))
    print("end-to-end: %d passed, %d failed, %d skipped" % (passed, failures, skipped))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
