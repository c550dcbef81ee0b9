#!/bin/sh
# The whole `wolist convert` process on the large generated inputs (180 days
# x 3 sheets x 40 orders against 4 x 20,000 detail rows, 31 MB of .xls) next
# to a bulk Python script doing the same work the fast way: python3-xlrd opens
# both workbooks, a dict per detail sheet maps the work-order numbers to their
# rows, python3-xlwt writes CC.xls. Each side runs RUNS times, alternating;
# prints the best and median wall-clock time, the median processor time
# (user + system: the steadier figure on a busy machine), the peak memory
# (ru_maxrss of the process) and the ratios.
#   bench/compare_python_conversion.sh [BUILD_DIR] [RUNS]   (defaults: build, 3)
# WOLIST=path/to/wolist compares another build of the program; WOLIST_BEFORE=
# path/to/wolist runs a second build alongside (an older one, for before and
# after figures from one run).
set -e
build=${1:-build}
runs=${2:-3}
bench="$build/bench/conversion_bench"
wolist=${WOLIST:-$build/src/wolist}
[ -x "$bench" ] || { echo "compare_python_conversion: $bench is not built (configure with -DWOLIST_BENCH=ON)" >&2; exit 1; }
[ -x "$wolist" ] || { echo "compare_python_conversion: $wolist is not built" >&2; exit 1; }
wolist=$(realpath "$wolist")
before=${WOLIST_BEFORE:+$(realpath "$WOLIST_BEFORE")}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
set -- $("$bench" --write-inputs "$dir")
from=$1 to=$2
mkdir "$dir/py"
echo "inputs: $(($(stat -c %s "$dir/schedule.xls") + $(stat -c %s "$dir/detail.xls"))) bytes, $from to $to"
(cd "$dir" && "$wolist" settings --schedule schedule.xls --detail detail.xls >/dev/null)

cat >"$dir/convert.py" <<'PY'
import datetime, sys
import xlrd, xlwt

schedule_path, detail_path, out_path, first, last = sys.argv[1:6]
schedule = xlrd.open_workbook(schedule_path)
detail = xlrd.open_workbook(detail_path)

def as_text(cell, book):
    t = cell.ctype
    if t == xlrd.XL_CELL_TEXT:
        return cell.value
    if t == xlrd.XL_CELL_EMPTY or t == xlrd.XL_CELL_BLANK:
        return ''
    if t == xlrd.XL_CELL_DATE:
        d = xlrd.xldate_as_datetime(cell.value, book.datemode)
        return '%d/%d/%d' % (d.year, d.month, d.day)
    if t == xlrd.XL_CELL_BOOLEAN:
        return 'TRUE' if cell.value else 'FALSE'
    v = cell.value
    return str(int(v)) if v == int(v) else ('%.15g' % v)

# Row of each work-order number (the first 10 characters of column 3), per detail sheet.
index = []
for sh in detail.sheets()[:4]:
    rows = {}
    for r in range(sh.nrows - 1, 1, -1):
        if sh.ncols > 2:
            rows[as_text(sh.cell(r, 2), detail)[:10]] = r
    index.append(rows)

def sheet_of(number):
    n = {'BWG': 1, 'BWF': 2, 'BWD': 3}.get(number[:3], 0)
    if number[:3] == 'BWG' and number[7:8] == 'P':
        n = 4
    return n

out = xlwt.Workbook(encoding='utf-8')
d0 = datetime.date(*map(int, first.split('/')))
d1 = datetime.date(*map(int, last.split('/')))
for s in range(3):
    sh = schedule.sheet_by_index(s)
    where = {}
    for r in range(sh.nrows - 1, -1, -1):
        for c in range(sh.ncols - 1, -1, -1):
            cell = sh.cell(r, c)
            where[as_text(cell, schedule)] = c
            if cell.ctype == xlrd.XL_CELL_DATE:  # a date cell shows its day as m/d too
                d = xlrd.xldate_as_datetime(cell.value, schedule.datemode)
                where['%d/%d' % (d.month, d.day)] = c
    ws = out.add_sheet('Sheet%d' % (s + 1))
    row = 0
    active = 1
    def copy(dsheet, r):
        global row
        src = detail.sheet_by_index(dsheet - 1)
        c = 0
        for k in range(2, 24):
            if 19 <= k <= 22:
                continue
            text = as_text(src.cell(r, k), detail) if k < src.ncols else ''
            if text.strip(''.join(map(chr, range(33)))):
                ws.write(row, c, text)
            c += 1
        row += 1
    for k in range((d1 - d0).days + 1):
        day = d0 + datetime.timedelta(days=k)
        text = '%d/%d' % (day.month, day.day)
        ws.write(row, 0, text)
        row += 1
        copy(active, 1)
        col = where[text]
        for r in range(min(300, sh.nrows)):
            number = as_text(sh.cell(r, col), schedule)[:10] if col < sh.ncols else ''
            if number[:2] != 'BW' or number[3:4] != '-':
                continue
            active = sheet_of(number)
            found = index[active - 1].get(number)
            if found is None:
                ws.write(row, 0, number)
                row += 1
            else:
                copy(active, found)
out.save(out_path)
PY

measure() {  # prints "wall-seconds peak-kB user-seconds system-seconds" of one run of the command
  /usr/bin/time -f '%e %M %U %S' -o "$dir/time" "$@" >/dev/null
  cat "$dir/time"
}
: >"$dir/ours"; : >"$dir/theirs"; : >"$dir/before"
i=0
while [ $i -lt "$runs" ]; do
  (cd "$dir" && measure "$wolist" convert --from "$from" --to "$to") >>"$dir/ours"
  [ -z "$before" ] || (cd "$dir" && measure "$before" convert --from "$from" --to "$to") >>"$dir/before"
  measure /usr/bin/python3 "$dir/convert.py" "$dir/schedule.xls" "$dir/detail.xls" "$dir/py/CC.xls" "$from" "$to" >>"$dir/theirs"
  i=$((i + 1))
done
/usr/bin/python3 - "$dir/ours" "$dir/theirs" "$dir/before" <<'PY'
import statistics, sys
def load(p):
    rows = [tuple(map(float, l.split())) for l in open(p) if l.strip()]
    if not rows:
        return None
    return [r[0] for r in rows], [r[2] + r[3] for r in rows], max(r[1] for r in rows)
ours, theirs, before = (load(p) for p in sys.argv[1:4])
med = statistics.median
print('%-28s %7s %9s %8s %9s %12s %11s' % ('', 'best s', 'median s', 'CPU s', 'peak MiB', 'python/this', '(CPU)'))
for name, m in (('wolist convert', ours), ('wolist convert (before)', before),
                ('python3 xlrd + dict + xlwt', theirs)):
    if m:
        wall, cpu, mem = m
        print('%-28s %7.2f %9.2f %8.2f %9.1f %11.1fx %10.1fx' % (
            name, min(wall), med(wall), med(cpu), mem / 1024, med(theirs[0]) / med(wall), med(theirs[1]) / med(cpu)))
PY
