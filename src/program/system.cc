/*
 * Each service has a Windows and a POSIX body, chosen by _WIN32, and both hand back UTF-8 or plain
 * values to the same callers. NowSerial feeds TodayText, so both read the local clock.
 * CurrentDirectory throws on failure, while ProgramFilePath returns its fallback and IsRegularFile
 * returns false.
 */
#include "program/system.h"

#ifdef _WIN32
#include <windows.h>

#include "spreadsheet/text_win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#endif

#include <stdexcept>
#include <vector>

namespace wolist {

double NowSerial() {
#ifdef _WIN32
  SYSTEMTIME t;
  GetLocalTime(&t);
  xl::CivilDateTime c{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
#else
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1.
  xl::CivilDateTime c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec};
#endif
  return xl::SerialFromCivil(c);
}

std::string TodayText(const xl::Regional& regional) { return xl::FormatDate(NowSerial(), "YYYY/M/D", regional); }

#ifdef _WIN32

std::string CurrentDirectory() {
  // "C:\" at the root of a drive, no trailing "\" elsewhere.
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) {
      throw std::runtime_error("Cannot read the current directory: " + xl::SystemErrorText(GetLastError()));
    }
    // On success n leaves out the terminating zero, so it is below the buffer size; the loop also
    // covers a directory that changes between two calls.
    if (n < buf.size()) return xl::Utf8FromUtf16(std::wstring_view(buf.data(), n));
    buf.resize(n);  // n counts the terminating zero when the buffer is short
  }
}

bool IsRegularFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(xl::Utf16FromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ProgramFilePath(const std::string& fallback) {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return fallback;
    // A cut path returns n equal to the buffer size, so only a smaller n is whole. The buffer
    // doubles from 260 up to 33280, where a path still cut gives the fallback.
    if (n < buf.size()) return xl::Utf8FromUtf16(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return fallback;  // longer than any path
    buf.resize(buf.size() * 2);
  }
}

#else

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

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ProgramFilePath(const std::string& fallback) {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink adds no terminating zero and cuts silently, so a full buffer may hold a partial path
  // and is refused.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return fallback;
  return std::string(buf.data(), static_cast<size_t>(n));
}

#endif

}  // namespace wolist
