// What the main window's FormCreate does, without the window, so that the
// window and the batch mode share one code path; and the rules of the
// application's error box.
#pragma once

#include <string>
#include <string_view>

#include "shell/state.h"

namespace wolist {

// The two date fields' texts as FormCreate sets them.
struct StartFields {
  std::string start_date;  // Edit1
  std::string end_date;    // Edit2
};

// The current local date and time as a serial day number (1900 date system).
double NowSerial();

// Today (read from the clock) formatted "YYYY/M/D" with the regional separator.
std::string TodayText(const xl::Regional& regional);

// The process's current directory exactly as the system reports it; throws
// std::runtime_error with the system's reason when it cannot be read.
std::string CurrentDirectory();

// StartDir := dir; SettingsPath, DailyListPath and BarcodePath joined to it.
void SetStartDir(State& state, const std::string& dir);

// FormCreate's steps in order: both date texts (each from its own reading of
// the clock) into `fields`, StartDir from the current directory, then the
// settings load. A failure escapes after the fields already set, leaving the
// paths as loaded so far.
void StartUp(State& state, StartFields& fields);

// The error box's text: the message with "." appended when it is not empty
// and its last character sorts above ".".
std::string ErrorBoxText(std::string_view message);

// The application's title: the program file's name (without its folders) cut
// at its first ".", every letter after the first in lower case
// ("WOLIST.EXE" -> "Wolist", "wolist" -> "wolist").
std::string ApplicationTitle(std::string_view program_path);

// The path of the running program file ("/proc/self/exe"), `fallback` when
// it cannot be read.
std::string ProgramFilePath(const std::string& fallback);

}  // namespace wolist
