#!/bin/sh
# Reads the same 20,000 x 24 .xlsx with wolist (xlsx_bench) and with
# openpyxl's read-only mode (iterating every value), side by side.
#   bench/compare_openpyxl.sh [BUILD_DIR]      (default: build)
set -e
here=$(dirname "$0")
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
/usr/bin/python3 "$here/make_xlsx.py" "$dir/bench.xlsx"
echo "== wolist"
WOLIST_BENCH_XLSX="$dir/bench.xlsx" "$build/bench/xlsx_bench" --benchmark_filter=ReadXlsx
echo "== openpyxl $(/usr/bin/python3 -c 'import openpyxl; print(openpyxl.__version__)'), read-only"
/usr/bin/python3 - "$dir/bench.xlsx" <<'PY'
import sys, time
import openpyxl
best = None
for _ in range(3):
    t, c = time.perf_counter(), time.process_time()
    wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
    n = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            n += sum(1 for v in row if v is not None)
    wb.close()
    d = (time.perf_counter() - t, time.process_time() - c)
    best = d if best is None else min(best, d)
print('load + iterate all values: %.0f ms wall, %.0f ms CPU (best of 3), %d values' % (best[0] * 1000, best[1] * 1000, n))
PY
