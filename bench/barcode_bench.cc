// Speed of the barcode build next to the file work it cannot avoid.
//
// The daily list "CC.xls" holds 50 full lines on each of its three sheets
// (a day line, then lines of 18 text columns as the conversion run writes
// them). BM_OpenListSaveBarcode opens "CC.xls" and saves the finished barcode
// workbook as "DD.xls"; BM_BarcodeBuild runs the whole barcode command over
// an existing "DD.xls". The build should take less than twice the first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "barcode/barcode_build.h"
#include "spreadsheet/application.h"
#include "spreadsheet/formats/open.h"

namespace xl = wolist::xl;

namespace {

class NullPort : public wolist::UserPort {
 public:
  void Warning(const std::string& text) override { throw std::runtime_error("warning: " + text); }
  void Message(const std::string& text) override { throw std::runtime_error("message: " + text); }
  void CountChanged(int32_t) override {}
};

// A directory holding "CC.xls" and, after one build, "DD.xls".
class Files {
 public:
  Files() {
    char tmpl[] = "/tmp/wolist-barcode-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    WriteDailyList(dir_ + "/CC.xls");
    wolist::State state(std::make_shared<xl::ServerFactory>(xl::Regional()));
    state.StartDir = dir_;
    NullPort ui;
    wolist::RunBarcodeBuild(state, ui);
  }
  ~Files() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }

 private:
  static void WriteDailyList(const std::string& path) {
    const char* words[] = {"主機板", "Server", "無線網卡 Wi-Fi", "cable 1.5m", "電源供應器", "硬碟 2TB"};
    xl::Application app(xl::Regional(), nullptr);
    xl::Workbook& wb = app.Add();
    for (int s = 1; s <= 3; ++s) {
      app.Activate(*wb.sheets()[s - 1]);
      app.Cells(1, 1).SetText("5/" + std::to_string(s));
      for (int r = 2; r <= 50; ++r) {
        char number[32];
        std::snprintf(number, sizeof number, "BW%c-%07d", "GFD"[s - 1], s * 1000 + r);
        app.Cells(r, 1).SetText(number);
        for (int c = 2; c <= 18; ++c) {
          app.Cells(r, c).SetText(c % 3 ? std::string(words[(r + c) % 6]) + " " + std::to_string(c)
                                        : std::to_string(r * c));
        }
      }
    }
    app.SaveAs(wb, path);
  }

  std::string dir_;
};

Files& TheFiles() {
  static Files files;
  return files;
}

void BM_OpenListSaveBarcode(benchmark::State& st) {
  const std::string& dir = TheFiles().dir();
  std::unique_ptr<xl::Workbook> dd = xl::ReadWorkbookFile(dir + "/DD.xls");
  for (auto _ : st) {
    xl::Application app(xl::Regional(), nullptr);
    benchmark::DoNotOptimize(&app.Open(dir + "/CC.xls"));
    app.SaveAs(*dd, dir + "/DD-copy.xls");
  }
}
BENCHMARK(BM_OpenListSaveBarcode)->Unit(benchmark::kMillisecond);

void BM_BarcodeBuild(benchmark::State& st) {
  wolist::State state(std::make_shared<xl::ServerFactory>(xl::Regional()));
  state.StartDir = TheFiles().dir();
  NullPort ui;
  for (auto _ : st) wolist::RunBarcodeBuild(state, ui);
}
BENCHMARK(BM_BarcodeBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
