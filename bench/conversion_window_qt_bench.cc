// The conversion run as the window runs it, next to the batch run.
//
// BM_BatchRun runs the command with a port that only keeps the count (the
// batch mode); BM_WindowRun presses Button1 of a shown main window, whose
// Label4 shows the count paced to the screen; BM_WindowRepaintEveryCount
// repaints Label4 for every work order, as the window did before the pace.
// Goal: the window run within 1.5 times the batch run. Afterwards the best
// wall and CPU times of a few alternating rounds are printed, then ten
// window runs one after the other in the same process, the last against the
// first (goal: at most 1.2: the process does not slow down run after run).
// `--ten-runs` runs only these ten.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another
// (QT_QPA_PLATFORM=xcb DISPLAY=:99 under Xvfb paints through an X server).
//
//   conversion_window_qt_bench [benchmark flags]
//   conversion_window_qt_bench --ten-runs
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "conversion/conversion.h"
#include "conversion_inputs.h"
#include "qt/main_window.h"

namespace xl = wolist::xl;
using wolist::bench::ConversionInputs;

namespace {

const wolist::bench::ConversionShape kShape{180, 40, 20000};
const char* const kShapeName = "180days_x3_x40orders_vs_4x20000rows";

// Label4 repainted for every count.
class EveryCountPort : public wolist::bench::CountingPort {
 public:
  explicit EveryCountPort(wolist::TForm1& form) : form_(form) {}
  void CountChanged(int32_t count) override { form_.ShowCount(count); }

 private:
  wolist::TForm1& form_;
};

// The inputs in a directory of their own (the current directory, where the
// window's FormCreate keeps "setup.xls"), and a main window started there.
struct Fixture {
  std::string dir;
  ConversionInputs in;
  wolist::Boxes boxes;
  std::unique_ptr<wolist::State> state;
  std::unique_ptr<wolist::TForm1> form;

  Fixture() {
    char tmpl[] = "/tmp/wolist-window-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    in = wolist::bench::WriteConversionInputs(dir, kShape);
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
    state = std::make_unique<wolist::State>(std::make_shared<xl::ServerFactory>(xl::Regional()));
    form = std::make_unique<wolist::TForm1>(*state, boxes);
    state->SchedulePath = in.schedule_path;
    state->DetailPath = in.detail_path;
    form->Edit1->setText(QString::fromStdString(in.from));
    form->Edit2->setText(QString::fromStdString(in.to));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) throw std::runtime_error("the window did not show");
    QApplication::processEvents();
  }
  ~Fixture() {
    form.reset();
    std::filesystem::remove_all(dir);
  }

  int32_t BatchRun() {
    wolist::bench::CountingPort port;
    Run(port);
    return port.count();
  }
  int32_t WindowRun() {
    form->Button1Click();
    return form->Label4->text().toInt();
  }
  int32_t EveryCountRun() {
    EveryCountPort port(*form);
    Run(port);
    return form->Label4->text().toInt();
  }

 private:
  void Run(wolist::UserPort& port) {
    wolist::ConversionInput input{in.from, in.to, "0"};
    if (wolist::RunConversion(*state, input, port) != wolist::CommandEnd::kCompleted) {
      throw std::runtime_error("the conversion did not complete");
    }
  }
};

// Made at first use, ended before the application object.
std::unique_ptr<Fixture> fixture;
Fixture& TheFixture() {
  if (!fixture) fixture = std::make_unique<Fixture>();
  return *fixture;
}

void BM_BatchRun(benchmark::State& st) {
  int32_t count = 0;
  for (auto _ : st) count = TheFixture().BatchRun();
  st.counters["work_orders"] = count;
}

void BM_WindowRun(benchmark::State& st) {
  int32_t count = 0;
  for (auto _ : st) count = TheFixture().WindowRun();
  st.counters["work_orders"] = count;
}

void BM_WindowRepaintEveryCount(benchmark::State& st) {
  int32_t count = 0;
  for (auto _ : st) count = TheFixture().EveryCountRun();
  st.counters["work_orders"] = count;
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best times of a few alternating rounds: steadier than one run on a busy
// machine.
void ReportRatio() {
  constexpr int kRounds = 4;
  Fixture& f = TheFixture();
  double batch_wall = 1e9, batch_cpu = 1e9, window_wall = 1e9, window_cpu = 1e9;
  int32_t batch_count = 0, window_count = 0;
  for (int i = 0; i < kRounds; ++i) {
    double w0 = WallSeconds(), c0 = CpuSeconds();
    batch_count = f.BatchRun();
    double w1 = WallSeconds(), c1 = CpuSeconds();
    window_count = f.WindowRun();
    double w2 = WallSeconds(), c2 = CpuSeconds();
    batch_wall = std::min(batch_wall, w1 - w0);
    batch_cpu = std::min(batch_cpu, c1 - c0);
    window_wall = std::min(window_wall, w2 - w1);
    window_cpu = std::min(window_cpu, c2 - c1);
  }
  std::printf("\n%s on the %s platform, best of %d alternating rounds:\n", kShapeName,
              qPrintable(QGuiApplication::platformName()), kRounds);
  std::printf("%-14s %10s %10s %12s\n", "", "wall ms", "CPU ms", "work orders");
  std::printf("%-14s %10.0f %10.0f %12d\n", "batch run", batch_wall * 1e3, batch_cpu * 1e3, batch_count);
  std::printf("%-14s %10.0f %10.0f %12d\n", "window run", window_wall * 1e3, window_cpu * 1e3, window_count);
  std::printf("window/batch: %.2f wall, %.2f CPU (goal: at most 1.5)\n", window_wall / batch_wall,
              window_cpu / batch_cpu);
  if (window_count != batch_count) std::printf("COUNTS DIFFER: Label4 shows %d\n", window_count);
}

// Ten conversions through Button1, one after the other, as a person who
// keeps the window open does.
void ReportTenRuns() {
  constexpr int kRuns = 10;
  Fixture& f = TheFixture();
  std::printf("\n%d window runs in one process (%s platform):\n", kRuns,
              qPrintable(QGuiApplication::platformName()));
  std::printf("%4s %10s %10s %12s\n", "run", "wall ms", "CPU ms", "work orders");
  std::vector<double> wall, cpu;
  for (int i = 1; i <= kRuns; ++i) {
    double w0 = WallSeconds(), c0 = CpuSeconds();
    const int32_t count = f.WindowRun();
    double w1 = WallSeconds(), c1 = CpuSeconds();
    std::printf("%4d %10.0f %10.0f %12d\n", i, (w1 - w0) * 1e3, (c1 - c0) * 1e3, count);
    std::fflush(stdout);
    wall.push_back(w1 - w0);
    cpu.push_back(c1 - c0);
  }
  wolist::bench::PrintRunAfterRun(wall, cpu);
}

}  // namespace

int main(int argc, char** argv) {
  xl::RetainFreedMemory();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 2 && std::string(argv[1]) == "--ten-runs") {
    ReportTenRuns();
    fixture.reset();
    return 0;
  }
  benchmark::RegisterBenchmark("BM_BatchRun", BM_BatchRun)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("BM_WindowRun", BM_WindowRun)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("BM_WindowRepaintEveryCount", BM_WindowRepaintEveryCount)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheFixture();  // the inputs written and the window shown before timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportRatio();
  ReportTenRuns();
  fixture.reset();
  return 0;
}
