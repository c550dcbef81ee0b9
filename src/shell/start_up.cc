/*
 * Prepares the program's state at launch: takes the date texts from the clock, derives the
 * workbook paths from the current directory and loads the settings. StartUp ties these steps
 * together, and SetStartDir has to run before LoadSettings, which opens the SettingsPath built
 * there. The title, error box and program path helpers work without State.
 */
#include "shell/start_up.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "settings/settings_store.h"
#include "spreadsheet/regional.h"

namespace wolist {

double NowSerial() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2 and becomes
  // 2024 and 3.
  xl::CivilDateTime c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec};
  return xl::SerialFromCivil(c);
}

std::string TodayText(const xl::Regional& regional) { return xl::FormatDate(NowSerial(), "YYYY/M/D", regional); }

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE) {
      throw std::runtime_error(std::string("Cannot read the current directory: ") + std::strerror(errno));
    }
    // ERANGE means the path did not fit, so the next try gets double the room: 4096, then 8192
    // bytes.
    buf.resize(buf.size() * 2);
  }
}

void SetStartDir(State& state, const std::string& dir) {
  state.SettingsPath = "setup.xls";
  state.StartDir = dir;
  state.SettingsPath = JoinPath(state.StartDir, "setup.xls");
  state.DailyListPath = JoinPath(state.StartDir, "CC.xls");
  state.BarcodePath = JoinPath(state.StartDir, "DD.xls");
}

void StartUp(State& state, StartFields& fields) {
  fields.start_date = TodayText(state.regional());
  fields.end_date = TodayText(state.regional());
  SetStartDir(state, CurrentDirectory());
  LoadSettings(state);
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Compared as unsigned bytes: "Done" gains a dot, "Done!" does not because "!" sorts below ".",
  // and a text ending in a non-ASCII UTF-8 character gains one.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

std::string ApplicationTitle(std::string_view program_path) {
  size_t slash = program_path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  // The first character stays as it is (all its bytes when it is not ASCII).
  size_t i = 1;
  while (i < title.size() && (static_cast<unsigned char>(title[i]) & 0xC0) == 0x80) ++i;
  for (; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

std::string ProgramFilePath(const std::string& fallback) {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long path without an error and adds no terminator, so a completely filled
  // buffer counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return fallback;
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace wolist
