// Ten conversion runs through Button1 of one Win32 main window, as a person
// who keeps the window open does; prints each run's time and the last
// against the first (goal: at most 1.2: the process does not slow down run
// after run). The inputs come from `conversion_bench --write-inputs DIR`.
// With --batch the runs go through the conversion command directly, as the
// batch mode runs it, in the same process: what the engine does apart from
// the window. Windows only; bench/wine_window_bench.sh builds it and runs it
// under Wine.
//
//   conversion_window_win32_bench [--batch] DIR FROM TO [RUNS]
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "conversion/conversion.h"
#include "conversion_inputs.h"
#include "program/state.h"
#include "spreadsheet/application.h"
#include "win32/application.h"
#include "win32/main_window.h"

namespace {

// A box ends the benchmark: none is expected.
class NoBoxes : public wolist::Boxes {
 public:
  void Warning(HWND, const std::string& text, const std::string& detail) override {
    throw std::runtime_error("warning: " + text + " (" + detail + ")");
  }
  void Message(HWND, const std::string& text) override { throw std::runtime_error("message: " + text); }
  void Error(HWND, const std::string& text) override { throw std::runtime_error("error: " + text); }
};

// User and kernel time of the process: steadier than wall time on a busy machine.
double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto s = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7; };
  return s(kernel) + s(user);
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  wolist::xl::RetainFreedMemory();
  const bool batch = argc > 1 && std::string(argv[1]) == "--batch";
  if (batch) {
    --argc;
    ++argv;
  }
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: conversion_window_win32_bench [--batch] DIR FROM TO [RUNS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = argc == 5 ? std::atoi(argv[4]) : 10;
  if (!SetCurrentDirectoryA(dir.c_str())) {
    std::fprintf(stderr, "cannot enter %s\n", dir.c_str());
    return 1;
  }
  try {
    NoBoxes boxes;
    wolist::TApplication app;
    wolist::State state(std::make_shared<wolist::xl::ServerFactory>(wolist::xl::Regional()));
    std::vector<double> wall, cpu;
    {
      wolist::TForm1 form(state, boxes);
      state.SchedulePath = dir + "\\schedule.xls";
      state.DetailPath = dir + "\\detail.xls";
      wolist::SetControlText(form.Edit1, argv[2]);
      wolist::SetControlText(form.Edit2, argv[3]);
      form.Show();
      std::printf(batch ? "%d batch runs in one process:\n" : "%d window runs in one process:\n%4s %10s %10s %12s\n", runs, "run", "wall ms", "CPU ms",
                  "work orders");
      for (int i = 1; i <= runs; ++i) {
        const double t0 = Seconds(), c0 = CpuSeconds();
        std::string count;
        if (batch) {
          wolist::bench::CountingPort port;
          wolist::RunConversion(state, {argv[2], argv[3], "0"}, port);
          count = std::to_string(port.count());
        } else {
          form.Button1Click();
          count = wolist::WindowText(form.Label4);
        }
        const double t = Seconds() - t0, c = CpuSeconds() - c0;
        std::printf("%4d %10.0f %10.0f %12s\n", i, t * 1e3, c * 1e3, count.c_str());
        std::fflush(stdout);
        wall.push_back(t);
        cpu.push_back(c);
      }
    }
    state.ReleaseAtExit();
    wolist::bench::PrintRunAfterRun(wall, cpu);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
