#!/usr/bin/python3
"""End to end on Windows: wolist.com under Wine against the Linux program.

  /usr/bin/python3 tests/windows/end_to_end.py WOLIST_EXE WOLIST_COM LINUX_WOLIST

First the two Windows programs themselves: wolist.exe is of the GUI
subsystem (2 in its PE header), wolist.com of the console subsystem (3),
and wolist.exe's batch mode still writes to redirected output.
Inputs are written here with python3-xlwt and python3-openpyxl, in folders
with Chinese names, and saved as Excel 5/95 workbooks by Gnumeric's ssconvert
(when it is installed); one more run takes Apache POI's workbooks protected
with Excel's built-in password (tests/fixtures/protected). The Linux program
and wolist.com, the batch mode's program on Windows, run "--help",
"settings", "convert" and "barcode" in a folder of its own; the exit statuses
and output lines must agree, and "CC.xls" and "DD.xls" of both, read back
with python3-xlrd, must
agree cell for cell: type, value, font, and the sheets' names and column
widths; and "DD.pdf" of both must hold the same words (pdftotext).
Wine runs with the environment it is given (WINEPREFIX, WINEDEBUG).
Ends with "end-to-end: N passed, N failed".
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlrd
import xlwt

DAYS = ("2026/12/14", "2026/12/16")
PROTECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "protected")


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
        print("end-to-end programs: FAILED: " + p)
    if not problems:
        print("end-to-end programs: wolist.exe GUI subsystem, wolist.com console; both print their version,"
              " and wolist.com its lines and exit status at a prompt")
    return not problems


def write_inputs(folder, schedule_kind, detail_kind):
    """A schedule of 3 sheets whose days 12/14..12/16 list work orders, and a
    detail workbook of 4 sheets holding them (sheet by prefix: BWG, BWF,
    BWD), with texts, Chinese and numbers. No date values: their text
    follows the locale, which differs between the two sides."""
    schedule_rows = []  # per sheet: {(row, col): value}
    for n, prefix in enumerate("GFD"):
        cells = {(0, 1): "12/14", (0, 2): "工單 12/15", (0, 3): "12/16 加班"}
        for day in range(3):
            for i in range(6 + n + day):
                number = "BW%s-%02d%03d" % (prefix, day, i + 1)
                if i % 5 == 4:
                    number += " 急"  # text after the number is cut by its length
                cells[(i + 1, day + 1)] = number
        cells[(8, 2)] = "BWX-0001"  # a prefix with no detail sheet
        schedule_rows.append(cells)
    detail_rows = [{} for _ in range(4)]
    for sheet in detail_rows:
        for c in range(2, 24):
            sheet[(1, c)] = "欄%d" % (c + 1)
    for n, prefix in enumerate("GFD"):
        row = 2
        for day in range(3):
            for i in range(6 + n + day):
                if (i + day) % 7 == 3:
                    continue  # not in the detail list
                sheet = detail_rows[n]
                sheet[(row, 2)] = "BW%s-%02d%03d" % (prefix, day, i + 1)
                for c in range(3, 24):
                    if c % 4 == 0:
                        sheet[(row, c)] = (i + 1) * c + 0.25 * day
                    elif c % 4 == 1:
                        sheet[(row, c)] = "品名 %d-%d 螺絲" % (i + 1, c)
                    elif c % 4 == 2:
                        sheet[(row, c)] = "Part-%03d" % (i * c)
                row += 1
    paths = []
    for name, kind, sheets, titles in (
        ("排程", schedule_kind, schedule_rows, ["生產線 %d" % (n + 1) for n in range(3)]),
        ("工單明細", detail_kind, detail_rows, ["種類 %d" % (n + 1) for n in range(4)]),
    ):
        path = os.path.join(folder, name + "." + kind.replace("95", ""))
        if kind == "xls95":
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


def run(argv, cwd, folder_as_written=None):
    """Runs a program in `cwd`; its exit status, stdout and stderr, with the
    folder as the program writes it (its own path syntax), when given,
    shown as "{folder}/". C.UTF-8: dates as in the C locale, and Wine reads the Linux
    file names as UTF-8."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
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


def scenario(root, name, wolist_com, linux_wolist, schedule_kind, detail_kind, days=DAYS):
    """schedule_kind "protected": the protected fixtures (days 12/15-12/16)."""
    inputs = os.path.join(root, name, "生產資料")
    os.makedirs(inputs)
    if schedule_kind == "protected":
        schedule, detail = (shutil.copy(os.path.join(PROTECTED, f), inputs)
                            for f in ("schedule_velvet.xls", "detail_velvet.xls"))
    else:
        schedule, detail = write_inputs(inputs, schedule_kind, detail_kind)
    sides = {"Linux": os.path.join(root, name, "linux"), "Windows": os.path.join(root, name, "視窗 桌面")}
    results = {}
    for side, folder in sides.items():
        os.makedirs(folder)
        lines = []
        if side == "Linux":
            prefix, paths, written = [linux_wolist], (schedule, detail), folder + "/"
        else:
            prefix, paths = ["wine", wolist_com], (windows_path(schedule), windows_path(detail))
            written = windows_path(folder) + "\\"
        for command in commands(*paths, days):
            code, out, err = run(prefix + command, folder, written)
            if command[0] == "settings":
                lines.append("settings: exit %d err %r" % (code, err))  # it prints the paths, which differ
            else:
                lines.append("%s: exit %d out %r err %r" % (command[0], code, out, err))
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
        print("end-to-end %s: FAILED" % name)
        for d in diffs:
            print("  " + d)
        return False
    if cells < 100:
        print("end-to-end %s: FAILED: only %d cells written" % (name, cells))
        print("\n".join(results["Linux"][:10]))
        return False
    print("end-to-end %s: the same %d cells in CC.xls and DD.xls, the same %d distinct words in DD.pdf" % (name, cells, words))
    return True


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    wolist_exe, wolist_com, linux_wolist = (os.path.abspath(p) for p in sys.argv[1:])
    for p in (wolist_exe, wolist_com, linux_wolist):
        if not os.path.exists(p):
            sys.exit("end-to-end: %s is not built" % p)
    passed = failed = 0
    if check_programs(wolist_exe, wolist_com, linux_wolist):
        passed += 1
    else:
        failed += 1
    with tempfile.TemporaryDirectory(prefix="wolist-e2e-") as root:
        scenarios = [("xls-schedule-xlsx-detail", "xls", "xlsx", {}), ("xlsx-schedule-xls-detail", "xlsx", "xls", {}),
                     ("protected-xls", "protected", "protected", {"days": ("2026/12/15", "2026/12/16")})]
        if shutil.which("ssconvert"):
            scenarios.append(("excel95-schedule-and-detail", "xls95", "xls95", {}))
        else:
            print("end-to-end: ssconvert is not installed; no Excel 5/95 scenario")
        for name, schedule_kind, detail_kind, more in scenarios:
            if scenario(root, name, windows_path(wolist_com), linux_wolist, schedule_kind, detail_kind, **more):
                passed += 1
            else:
                failed += 1
    print("end-to-end: %d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
