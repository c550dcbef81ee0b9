#!/bin/sh
# Ten conversions of the large shape (180 days x 3 sheets x 40 orders
# against 4 x 20,000 detail rows) through one Win32 main window, under Wine
# on a virtual display: each run's time and the last against the first.
#   bench/wine_window_bench.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR] [RUNS] [SITTINGS]
#                               (defaults: build, build-windows, 10, 3)
# Each sitting is a process of its own: one run's time swings by a third
# from sitting to sitting, so the figure is given for each.
# WINE_BENCH_BATCH=1 runs the command directly instead of through Button1.
# The Windows build directory comes from scripts/build-windows; this adds
# the benchmark to it. The inputs are written by the Linux conversion_bench.
set -e
cd "$(dirname "$0")/.."
linux=${1:-build}
win=${2:-build-windows}
runs=${3:-10}
sittings=${4:-3}
[ -x "$linux/bench/conversion_bench" ] || { echo "wine_window_bench: $linux/bench/conversion_bench is not built" >&2; exit 1; }
[ -x "$linux/src/wolist" ] || { echo "wine_window_bench: $linux/src/wolist is not built" >&2; exit 1; }
[ -f "$win/build.ninja" ] || { echo "wine_window_bench: $win is not configured (scripts/build-windows)" >&2; exit 1; }
cmake -S . -B "$win" -DWOLIST_BENCH=ON >/dev/null
cmake --build "$win" --target conversion_window_win32_bench -- --quiet
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
set -- $("$linux/bench/conversion_bench" --write-inputs "$dir")
# A daily list from an earlier day, as the office has: without it the first
# run would make a new one instead of opening and clearing it, less work
# than every run after it.
program=$(realpath "$linux/src/wolist")
(cd "$dir" && "$program" settings --schedule schedule.xls --detail detail.xls >/dev/null &&
  "$program" convert --from "$1" --to "$2" >/dev/null)
export WINEPREFIX="$PWD/$win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
i=1
while [ $i -le "$sittings" ]; do
  echo "sitting $i:"
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "$win/bench/conversion_window_win32_bench.exe" ${WINE_BENCH_BATCH:+--batch} "Z:$dir" "$1" "$2" "$runs"
  i=$((i + 1))
done
