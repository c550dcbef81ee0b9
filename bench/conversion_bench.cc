// Cost of a whole conversion run next to the file work it cannot avoid.
//
// BM_OpenInputsSaveList opens the schedule, the detail workbook and the
// daily list and saves the daily list (as left by a run); BM_Conversion runs
// the whole command. Goal: the run takes less than twice the first. After
// the benchmarks, each shape is run once more in a fresh process to report
// its peak memory (ru_maxrss) against the size of the input files (goal: less
// than five times), and the best CPU times of a few alternating rounds.
//
//   conversion_bench [benchmark flags]
//   conversion_bench --peak-rss run|files DIR FROM TO   (used internally)
//   conversion_bench --write-inputs DIR [SHAPE]  writes schedule.xls and detail.xls of
//                    shape 0 or 1 (the default, the large one) into DIR and prints FROM TO
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "conversion/conversion.h"
#include "conversion_inputs.h"
#include "spreadsheet/application.h"

namespace xl = wolist::xl;
using wolist::bench::ConversionInputs;
using wolist::bench::Convert;
using wolist::bench::ConversionShape;

namespace {

struct Shape {
  const char* name;
  ConversionShape shape;
};
const Shape kShapes[] = {
    {"31days_x3_x25orders_vs_4x10000rows", {31, 25, 10000}},
    {"180days_x3_x40orders_vs_4x20000rows", {180, 40, 20000}},
};

// Opens the three workbooks a run opens and saves the daily list.
void OpenInputsSaveList(const std::string& dir, const ConversionInputs& in) {
  xl::Application app(xl::Regional(), nullptr);
  app.Open(in.schedule_path);
  app.Open(in.detail_path);
  xl::Workbook& list = app.Open(dir + "/CC.xls");
  app.Save(list);
}

// The inputs of a shape in a directory of their own, with "CC.xls" from one
// run; removed at exit.
struct Prepared {
  std::string dir;
  ConversionInputs in;
  int32_t count = 0;
  ~Prepared() { std::filesystem::remove_all(dir); }
};

Prepared& PreparedFor(const Shape& s) {
  static std::map<const Shape*, std::unique_ptr<Prepared>> all;
  auto& p = all[&s];
  if (!p) {
    p = std::make_unique<Prepared>();
    char tmpl[] = "/tmp/wolist-conversion-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    p->dir = tmpl;
    p->in = wolist::bench::WriteConversionInputs(p->dir, s.shape);
    p->count = Convert(p->dir, p->in);
  }
  return *p;
}

void BM_Conversion(benchmark::State& st, const Shape* s) {
  Prepared& p = PreparedFor(*s);
  for (auto _ : st) benchmark::DoNotOptimize(Convert(p.dir, p.in));
  st.counters["work_orders"] = p.count;
  st.counters["input_MB"] = p.in.input_bytes / 1e6;
}

void BM_OpenInputsSaveList(benchmark::State& st, const Shape* s) {
  Prepared& p = PreparedFor(*s);
  for (auto _ : st) OpenInputsSaveList(p.dir, p.in);
  st.counters["input_MB"] = p.in.input_bytes / 1e6;
}

long PeakRssKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Runs this program again in the child mode and returns the peak RSS it
// printed, in kB (-1 on failure).
long ChildPeakRss(const char* mode, const Prepared& p) {
  const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --peak-rss " + mode + " " + p.dir + " " +
                          p.in.from + " " + p.in.to;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return -1;
  long kb = -1;
  if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
  return pclose(f) == 0 ? kb : -1;
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

// Best CPU time of a few alternating rounds: steadier than wall time on a
// busy machine.
void ReportCpuRatio() {
  constexpr int kRounds = 5;
  std::printf("\nBest CPU time of %d alternating rounds:\n", kRounds);
  std::printf("%-38s %14s %10s %8s\n", "shape", "open+save ms", "run ms", "run/o+s");
  for (const Shape& s : kShapes) {
    Prepared& p = PreparedFor(s);
    double files = 1e9, run = 1e9;
    for (int i = 0; i < kRounds; ++i) {
      double t0 = CpuSeconds();
      OpenInputsSaveList(p.dir, p.in);
      double t1 = CpuSeconds();
      Convert(p.dir, p.in);
      double t2 = CpuSeconds();
      files = std::min(files, t1 - t0);
      run = std::min(run, t2 - t1);
    }
    std::printf("%-38s %14.0f %10.0f %8.2f\n", s.name, files * 1e3, run * 1e3, run / files);
  }
}

void ReportPeakMemory() {
  std::printf("\nPeak memory in a fresh process (ru_maxrss), against the inputs' size:\n");
  std::printf("%-38s %10s %14s %14s %8s\n", "shape", "inputs MB", "open+save MB", "run MB", "run/in");
  for (const Shape& s : kShapes) {
    const Prepared& p = PreparedFor(s);
    const long files = ChildPeakRss("files", p), run = ChildPeakRss("run", p);
    const double in_mb = p.in.input_bytes / 1e6;
    std::printf("%-38s %10.2f %14.1f %14.1f %8.2f\n", s.name, in_mb, files * 1.024e-3, run * 1.024e-3,
                run * 1.024e-3 / in_mb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  wolist::xl::RetainFreedMemory();
  if (argc == 6 && std::strcmp(argv[1], "--peak-rss") == 0) {
    ConversionInputs in;
    const std::string dir = argv[3];
    in.schedule_path = dir + "/schedule.xls";
    in.detail_path = dir + "/detail.xls";
    in.from = argv[4];
    in.to = argv[5];
    try {
      if (std::strcmp(argv[2], "run") == 0) Convert(dir, in);
      else OpenInputsSaveList(dir, in);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    std::printf("%ld\n", PeakRssKb());
    return 0;
  }

  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-inputs") == 0) {
    const int shape = argc == 4 ? std::atoi(argv[3]) : 1;
    if (shape < 0 || shape > 1) {
      std::fprintf(stderr, "no shape %s (0 or 1)\n", argv[3]);
      return 1;
    }
    const ConversionInputs in = wolist::bench::WriteConversionInputs(argv[2], kShapes[shape].shape);
    std::printf("%s %s\n", in.from.c_str(), in.to.c_str());
    return 0;
  }
  for (const Shape& s : kShapes) {
    benchmark::RegisterBenchmark((std::string("BM_OpenInputsSaveList/") + s.name).c_str(), BM_OpenInputsSaveList, &s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Conversion/") + s.name).c_str(), BM_Conversion, &s)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportCpuRatio();
  ReportPeakMemory();
  return 0;
}
