// Opening a 20,000-row x 24-column .xlsx (written by openpyxl, see
// make_xlsx.py). WOLIST_BENCH_XLSX names an existing file to read instead;
// compare_openpyxl.sh uses it to time openpyxl on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "spreadsheet/formats/open.h"

namespace {

namespace fs = std::filesystem;

// The workbook to read, made once per run; "" when it cannot be made.
const std::string& BenchFile() {
  static const std::string path = [] {
    if (const char* given = std::getenv("WOLIST_BENCH_XLSX")) return std::string(given);
    fs::path out = fs::temp_directory_path() / "wolist-xlsx-bench.xlsx";
    fs::path script = fs::path(__FILE__).parent_path() / "make_xlsx.py";
    std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + out.string() + "'";
    return std::system(cmd.c_str()) == 0 ? out.string() : std::string();
  }();
  return path;
}

void BM_ReadXlsx20000x24(benchmark::State& state) {
  const std::string& path = BenchFile();
  if (path.empty()) {
    state.SkipWithError("cannot make the workbook (needs /usr/bin/python3 with openpyxl)");
    return;
  }
  size_t cells = 0;
  for (auto _ : state) {
    auto wb = wolist::xl::ReadWorkbookFile(path);
    cells = wb->sheets()[0]->CellCount();
    benchmark::DoNotOptimize(wb);
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_ReadXlsx20000x24)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
