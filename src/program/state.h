// The program's global state, grouped: paths, server slots and counters.
// Commands take it by reference; a test starts from a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spreadsheet/application.h"

namespace wolist {

struct State {
  explicit State(std::shared_ptr<xl::ServerFactory> f) : factory(std::move(f)) {}

  // Paths (joined with the platform separator always inserted).
  std::string StartDir;
  std::string SettingsPath;
  std::string SchedulePath;
  std::string DetailPath;
  std::string DailyListPath;
  std::string BarcodePath;

  // Server slots.
  xl::ServerSlot ScheduleServer;
  xl::ServerSlot DetailServer;
  xl::ServerSlot ListServer;
  xl::ServerSlot AuxServer;

  // Counters.
  int32_t SheetNo = 0;
  int32_t OutRow = 0;
  int32_t SourceRow = 0;
  int32_t BarcodeRow = 0;

  std::shared_ptr<xl::ServerFactory> factory;

  const xl::Regional& regional() const { return factory->regional(); }

  // Releases every slot, workbook reference before server (program exit).
  void ReleaseAll() {
    for (xl::ServerSlot* s : {&ScheduleServer, &DetailServer, &ListServer, &AuxServer}) s->Release();
  }
};

// StartDir + separator + name: the separator is always inserted, so a start
// in the root gives a doubled separator.
inline std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

// StartDir := dir; SettingsPath, DailyListPath and BarcodePath joined to it.
inline void SetStartDir(State& state, const std::string& dir) {
  state.SettingsPath = "setup.xls";
  state.StartDir = dir;
  state.SettingsPath = JoinPath(state.StartDir, "setup.xls");
  state.DailyListPath = JoinPath(state.StartDir, "CC.xls");
  state.BarcodePath = JoinPath(state.StartDir, "DD.xls");
}

}  // namespace wolist
