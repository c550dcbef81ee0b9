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

  // The end of a run with windows: the global strings cleared, then every
  // slot released.
  void ReleaseAtExit() {
    for (std::string* s : {&StartDir, &SettingsPath, &SchedulePath, &DetailPath, &DailyListPath, &BarcodePath}) {
      s->clear();
    }
    ReleaseAll();
  }
};

// The system's path separator: "\" on Windows, "/" elsewhere.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// StartDir + separator + name: the separator is always inserted, so a start
// in the root ("/", "C:\") gives a doubled separator.
inline std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + kPathSeparator + name;
}

// Whether a path names its file without a current directory: "/..." on
// Linux; "C:\...", "C:/...", "\\server\..." or "\..." on Windows.
inline bool IsAbsolutePath(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
#else
  return !path.empty() && path[0] == '/';
#endif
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
