#!/usr/bin/python3
"""End to end through the windows: wolist.exe under Wine on a virtual
display, driven by drive_windows.exe as a person would, against the Linux
program's batch mode on the same inputs.

  /usr/bin/python3 tests/win32/window_end_to_end.py WOLIST_EXE DRIVER_EXE LINUX_WOLIST

Run on the display of tests/win32/display.sh (DISPLAY set), with Wine's
environment as given (WINEPREFIX, WINEDEBUG). The inputs, their reading back
with python3-xlrd and the cell-for-cell comparison are those of
tests/windows/end_to_end.py. Checked: "Form1" shows every control; the
settings dialog picks both workbooks through its drive, folder, file and
filter lists and saves them into "setup.xls"; the conversion (its dates typed
as a Chinese input method types them) and the barcode build started from the
buttons write "CC.xls" and "DD.xls" equal to the Linux program's, show the
boxes the batch mode prints as lines and Label4 shows its count; the print
button is enabled once "DD.pdf" is there. Exits 77 (skipped) when the Linux program is not built.
Ends with "window end-to-end: N passed, N failed".
"""
import os
import subprocess
import sys
import tempfile

import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
import end_to_end as e2e  # noqa: E402


def typed_dates():
    """The two days as a Chinese input method types them: the first in
    full-width digits and separators, the second in the long form."""
    full_width = str.maketrans("0123456789/", "０１２３４５６７８９／")
    year, month, day = e2e.DAYS[1].split("/")
    return e2e.DAYS[0].translate(full_width), "%s年%s月%s日" % (year, month, day)


def drive(driver, wolist_exe, folder, schedule, detail):
    """The driver's report lines and its exit status."""
    argv = ["wine", e2e.windows_path(driver), e2e.windows_path(wolist_exe), e2e.windows_path(folder),
            e2e.windows_path(schedule), e2e.windows_path(detail)] + list(typed_dates())
    # UTF-8, so that Wine reads the Chinese folder names of the arguments.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    r = subprocess.run(argv, cwd=folder, env=env, capture_output=True, timeout=900)
    out = r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    return r.returncode, [line for line in out.split("\n") if line]


def scenario(root, name, wolist_exe, driver, linux_wolist, schedule_kind, detail_kind):
    inputs = os.path.join(root, name, "生產資料")
    os.makedirs(inputs)
    schedule, detail = e2e.write_inputs(inputs, schedule_kind, detail_kind)
    problems = []

    # The Linux program's batch mode: the reference.
    linux = os.path.join(root, name, "linux")
    os.makedirs(linux)
    linux_boxes, linux_count = [], None
    for command in e2e.commands(schedule, detail):
        code, out, err = e2e.run([linux_wolist] + command, linux)
        if command[0] == "convert":
            linux_count = out.strip().split("\n")[-1]
            for line in err.split("\n"):
                kind, _, text = line.partition(": ")
                if kind in ("warning", "message"):
                    linux_boxes.append((kind, text))

    # The windows, driven.
    windows = os.path.join(root, name, "視窗 桌面")
    os.makedirs(windows)
    code, lines = drive(driver, wolist_exe, windows, schedule, detail)
    problems += [line for line in lines if line.startswith("failed")]
    if code != 0:
        problems.append("the driver exited %d" % code)
    if "exit 0" not in lines:
        problems.append("wolist.exe did not exit 0 after its window was closed")
    controls = sum(1 for line in lines if line.startswith("control "))
    if controls != 14 + 9:
        problems.append("%d controls checked, not 23" % controls)
    # The print button: disabled until the barcode build has written DD.pdf.
    prints = [line for line in lines if line.startswith("print ")]
    if prints != ["print disabled", "print enabled"]:
        problems.append("the print button was %r, not disabled and then enabled" % prints)
    step, boxes = None, {"convert": [], "barcode": []}
    for line in lines:
        if line.startswith("step "):
            step = line[5:]
        elif line.startswith("box ") and step in boxes:
            caption, _, text = line[4:].partition(": ")
            boxes[step].append(("warning" if caption == "Warning" else "message", text))
    if boxes["convert"] != linux_boxes:
        problems.append("conversion boxes %r, the batch mode printed %r" % (boxes["convert"], linux_boxes))
    if boxes["barcode"]:
        problems.append("barcode build boxes %r" % boxes["barcode"])
    if "count %s" % linux_count not in lines:
        problems.append("Label4 does not show the batch mode's count %s: %r" %
                        (linux_count, [line for line in lines if line.startswith("count")]))

    # The paths the dialog saved.
    setup_path = os.path.join(windows, "setup.xls")
    saved = None
    if os.path.exists(setup_path):
        setup = xlrd.open_workbook(setup_path).sheet_by_index(0)
        saved = [setup.cell_value(1, 0), setup.cell_value(1, 1)] if setup.nrows > 1 else []
    if saved != [e2e.windows_path(schedule), e2e.windows_path(detail)]:
        problems.append("setup.xls holds %r" % saved)

    # The workbooks, cell for cell.
    for book in ("CC.xls", "DD.xls"):
        rendered = {}
        for side, folder in (("Linux", linux), ("Windows", windows)):
            path = os.path.join(folder, book)
            rendered[side] = e2e.render(path) if os.path.exists(path) else ["missing"]
        problems += e2e.compare(name + " " + book, rendered["Linux"], rendered["Windows"])
        cells = sum(1 for line in rendered["Linux"] if " type " in line)
        if cells < 50:
            problems.append("%s: only %d cells written" % (book, cells))

    if problems:
        print("window end-to-end %s: FAILED" % name)
        for p in problems[:30]:
            print("  " + p)
        print("  driver said:\n    " + "\n    ".join(lines))
        return False
    print("window end-to-end %s: the dialog saved both paths; CC.xls and DD.xls equal the Linux program's; "
          "count %s" % (name, linux_count))
    return True


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    wolist_exe, driver, linux_wolist = (os.path.abspath(p) for p in sys.argv[1:])
    if not os.path.exists(linux_wolist):
        print("window end-to-end: skipped, the Linux program %s is not built (scripts/setup build)" % linux_wolist)
        sys.exit(77)
    for p in (wolist_exe, driver):
        if not os.path.exists(p):
            sys.exit("window end-to-end: %s is not built" % p)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="wolist-window-e2e-") as root:
        for name, schedule_kind, detail_kind in (("xls-schedule-xlsx-detail", "xls", "xlsx"),):
            if scenario(root, name, wolist_exe, driver, linux_wolist, schedule_kind, detail_kind):
                passed += 1
            else:
                failed += 1
    print("window end-to-end: %d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
