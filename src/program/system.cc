#include "program/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace wolist {

double NowSerial() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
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
    buf.resize(buf.size() * 2);
  }
}

std::string ProgramFilePath(const std::string& fallback) {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return fallback;
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace wolist
