#!/bin/sh
# Opens the same generated .xls (4 sheets of 20,000 x 24 mixed cells) with
# wolist and with python3-xlrd's open_workbook, side by side: best of N runs,
# wall-clock and processor time (the processor time is the fairer figure on
# a busy machine).
#   bench/compare_xlrd.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
set -e
build=${1:-build}
runs=${2:-3}
bench="$build/bench/spreadsheet_bench"
[ -x "$bench" ] || { echo "compare_xlrd: $bench is not built (configure with -DWOLIST_BENCH=ON)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file="$dir/bench.xls"
"$bench" --make-file "$file"
echo "file: $(stat -c %s "$file") bytes"

ours=$("$bench" --time-open "$file" "$runs")
theirs=$(/usr/bin/python3 - "$file" "$runs" <<'PY'
import sys, time
import xlrd
best_wall = best_cpu = None
for _ in range(int(sys.argv[2])):
    w, c = time.perf_counter(), time.process_time()
    book = xlrd.open_workbook(sys.argv[1])
    c, w = time.process_time() - c, time.perf_counter() - w
    best_wall = w if best_wall is None else min(best_wall, w)
    best_cpu = c if best_cpu is None else min(best_cpu, c)
    del book
print('wall %.4f cpu %.4f' % (best_wall, best_cpu))
PY
)
xlrd_version=$(/usr/bin/python3 -c 'import xlrd; print(xlrd.__version__)')
echo "wolist open:              $ours"
echo "xlrd $xlrd_version open_workbook: $theirs"
echo "$ours $theirs" | awk '{ printf "xlrd / wolist: %.1fx wall-clock, %.1fx processor time\n", $6 / $2, $8 / $4 }'
