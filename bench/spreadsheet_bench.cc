// Speed of the spreadsheet engine on a large .xls: open, Find, save.
//
// The workbook is generated here with the engine's own writer: 4 sheets of
// 20,000 rows x 24 columns, a third each of texts (unique work-order numbers
// and repeated Chinese and English words), numbers and dates.
//
//   spreadsheet_bench                       run the benchmarks
//   spreadsheet_bench --make-file PATH      write the workbook to PATH and exit
//   spreadsheet_bench --time-open PATH [N]  open PATH N times (default 5) and
//                                           print the best wall-clock and
//                                           processor seconds
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "spreadsheet/application.h"
#include "spreadsheet/formats/open.h"

namespace xl = wolist::xl;

namespace {

constexpr int kSheets = 4;
constexpr int kRows = 20000;
constexpr int kColumns = 24;
constexpr int kFinds = 10000;

// Value of a numeric cell: distinct per cell, with two decimals on odd columns.
double NumberAt(int sheet, int row, int column) {
  double base = sheet * 10000000.0 + row * 100.0 + column;
  return column % 2 ? base + 0.25 : base;
}

std::unique_ptr<xl::Workbook> MakeWorkbook() {
  auto wb = std::make_unique<xl::Workbook>();
  const uint32_t date_style = wb->InternStyle(xl::Style{0, "yyyy/m/d"});
  const char* words[] = {"主機板", "Server", "無線網卡", "cable", "電源供應器", "Wireless AP", "硬碟", "keyboard"};
  for (int s = 1; s <= kSheets; ++s) {
    xl::Worksheet& ws = wb->AddSheet("Sheet" + std::to_string(s));
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        switch (c % 3) {
          case 1: {
            char text[48];
            if (c == 1) {
              std::snprintf(text, sizeof text, "BW%c%d-%07d", "GFD"[s % 3], s, r);
            } else {
              std::snprintf(text, sizeof text, "%s %d", words[(r + c) % 8], (r * 7 + c) % 50);
            }
            ws.Put(r, c, xl::Value::Text(text), 0);
            break;
          }
          case 2:
            ws.Put(r, c, xl::Value::Number(NumberAt(s, r, c)), 0);
            break;
          default:
            ws.Put(r, c, xl::Value::Date(45000 + (r * 13 + c) % 2000), date_style);
            break;
        }
      }
    }
  }
  return wb;
}

const std::string& BenchFile() {
  static const std::string path = [] {
    std::string p = "/tmp/wolist-bench-" + std::to_string(getpid()) + ".xls";
    xl::WriteFileAtomic(p, xl::WriteWorkbookBytes(*MakeWorkbook()));
    return p;
  }();
  return path;
}

double FileMegabytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return static_cast<double>(f.tellg()) / 1e6;
}

void SetFileCounters(benchmark::State& state, const std::string& path) {
  const double mb = FileMegabytes(path);
  state.counters["file_MB"] = mb;
  state.counters["MB/s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Open(benchmark::State& state) {
  const std::string& path = BenchFile();
  size_t cells = 0;
  for (auto _ : state) {
    std::unique_ptr<xl::Workbook> wb = xl::ReadWorkbookFile(path);
    cells = 0;
    for (const auto& ws : wb->sheets()) cells += ws->CellCount();
    benchmark::DoNotOptimize(cells);
  }
  SetFileCounters(state, path);
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// 10,000 Finds through the server of numbers spread over the first sheet;
// with argument 1 each iteration includes building the sheet's index anew,
// with 0 the Finds alone.
void BM_Find10000(benchmark::State& state) {
  xl::Application app(xl::Regional(), nullptr);
  app.Open(BenchFile());
  std::mt19937 rng(42);
  std::vector<std::string> numbers;
  for (int i = 0; i < kFinds; ++i) {
    int row = 1 + static_cast<int>(rng() % kRows);
    int column = 2 + 3 * static_cast<int>(rng() % (kColumns / 3));  // a numeric column
    numbers.push_back(xl::NumberAsText(NumberAt(1, row, column)));
  }
  xl::Range cells = app.Cells();
  int64_t found = 0;
  const bool rebuild = state.range(0) != 0;
  for (auto _ : state) {
    if (rebuild) app.ActiveSheet().Touch();  // the first Find rebuilds the index
    found = 0;
    for (const std::string& n : numbers) {
      if (cells.Find(n)) ++found;
    }
  }
  if (found != kFinds) state.SkipWithError("a number was not found");
  state.counters["finds"] = kFinds;
}
BENCHMARK(BM_Find10000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  std::unique_ptr<xl::Workbook> wb = xl::ReadWorkbookFile(BenchFile());
  const std::string out = BenchFile() + ".saved.xls";
  for (auto _ : state) xl::WriteFileAtomic(out, xl::WriteWorkbookBytes(*wb));
  SetFileCounters(state, out);
  std::remove(out.c_str());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// Best wall-clock and processor time of opening a file `runs` times.
int TimeOpen(const std::string& path, int runs) {
  double best_wall = 1e30, best_cpu = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::clock_t c0 = std::clock();
    std::unique_ptr<xl::Workbook> wb = xl::ReadWorkbookFile(path);
    best_cpu = std::min(best_cpu, static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
    best_wall = std::min(best_wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("wall %.4f cpu %.4f\n", best_wall, best_cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  wolist::xl::RetainFreedMemory();
  try {
    if (argc >= 3 && std::strcmp(argv[1], "--make-file") == 0) {
      xl::WriteFileAtomic(argv[2], xl::WriteWorkbookBytes(*MakeWorkbook()));
      return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--time-open") == 0) {
      return TimeOpen(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "spreadsheet_bench: %s\n", e.what());
    return 1;
  }
  std::remove(("/tmp/wolist-bench-" + std::to_string(getpid()) + ".xls").c_str());
  return 0;
}
