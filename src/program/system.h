// The system services the program reads: the clock, the current directory
// and the running program file. The one place that differs between Linux
// and Windows for them.
#pragma once

#include <string>

#include "spreadsheet/regional.h"

namespace wolist {

// The current local date and time as a serial day number (1900 date system).
double NowSerial();

// Today (read from the clock) formatted "YYYY/M/D" with the regional separator.
std::string TodayText(const xl::Regional& regional);

// The process's current directory exactly as the system reports it; throws
// std::runtime_error with the system's reason when it cannot be read.
std::string CurrentDirectory();

// Whether a regular file (not a folder) is at `path`; false when the
// system cannot tell.
bool IsRegularFile(const std::string& path);

// The path of the running program file, `fallback` when it cannot be read.
std::string ProgramFilePath(const std::string& fallback);

}  // namespace wolist
