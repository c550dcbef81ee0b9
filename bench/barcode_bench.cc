// Speed of the barcode build next to the file work it cannot avoid.
//
// The daily list "CC.xls" is written by a conversion run over generated
// inputs and holds 50 lines or more on each of its three sheets (the day, the
// heading, then work orders with up to 18 columns). BM_OpenListSaveBarcode
// opens "CC.xls" and saves the finished barcode workbook; BM_BarcodeBuild
// runs the whole barcode command over an existing "DD.xls". Goal: the build
// takes less than twice the first. BM_WriteBarcodePdf draws "DD.pdf" from
// that barcode workbook, as a completed build does after it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "barcode/barcode_build.h"
#include "barcode/barcode_pdf.h"
#include "conversion/conversion.h"
#include "conversion_inputs.h"
#include "spreadsheet/application.h"
#include "spreadsheet/formats/open.h"

namespace xl = wolist::xl;
using wolist::bench::ConversionInputs;
using wolist::bench::ConversionShape;
using wolist::bench::WriteConversionInputs;

namespace {

class NullPort : public wolist::UserPort {
 public:
  void Warning(const std::string& text, const std::string& detail) override {
    throw std::runtime_error("warning: " + text + " (" + detail + ")");
  }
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
    // One day of 60 work orders on each schedule sheet gives a daily list of
    // more than 50 lines per sheet.
    const ConversionInputs in = WriteConversionInputs(dir_, ConversionShape{1, 60, 2000});
    wolist::State state(std::make_shared<xl::ServerFactory>(xl::Regional()));
    state.StartDir = dir_;
    state.SchedulePath = in.schedule_path;
    state.DetailPath = in.detail_path;
    NullPort ui;
    if (wolist::RunConversion(state, {in.from, in.to, "0"}, ui) != wolist::CommandEnd::kCompleted) {
      throw std::runtime_error("the conversion did not complete");
    }
    CheckFullLines(dir_ + "/CC.xls");
    wolist::RunBarcodeBuild(state, ui);
  }
  ~Files() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }

 private:
  // Rows 1 to 50 of each sheet hold a line.
  static void CheckFullLines(const std::string& path) {
    auto wb = xl::ReadWorkbookFile(path);
    for (int s = 0; s < 3; ++s) {
      for (int32_t r = 1; r <= 50; ++r) {
        if (!wb->sheets()[s]->Find(r, 1)) throw std::runtime_error("CC.xls: row " + std::to_string(r) + " is empty");
      }
    }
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

void BM_WriteBarcodePdf(benchmark::State& st) {
  const std::string& dir = TheFiles().dir();
  std::unique_ptr<xl::Workbook> dd = xl::ReadWorkbookFile(dir + "/DD.xls");
  for (auto _ : st) {
    wolist::PdfResult r = wolist::WriteBarcodePdf(*dd, dir + "/DD.pdf");
    if (!r.written) throw std::runtime_error("DD.pdf not written");
  }
  st.counters["pdf_KB"] = static_cast<double>(std::filesystem::file_size(dir + "/DD.pdf")) / 1e3;
}
BENCHMARK(BM_WriteBarcodePdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
