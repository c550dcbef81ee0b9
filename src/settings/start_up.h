// What the main window's FormCreate does, without the window, so that every
// face shares one code path: the date fields, StartDir, the settings load.
#pragma once

#include <exception>
#include <string>

#include "program/state.h"

namespace wolist {

// The two date fields' texts as FormCreate sets them.
struct StartFields {
  std::string start_date;  // Edit1
  std::string end_date;    // Edit2
};

// FormCreate's steps in order: both date texts (each from its own reading of
// the clock) into `fields`, StartDir from the current directory, then the
// settings load. A failure escapes after the fields already set, leaving the
// paths as loaded so far.
void StartUp(State& state, StartFields& fields);

// StartUp for a window, which shows the fields it got and then the error:
// the failure is returned (null when none) instead of thrown.
std::exception_ptr StartUpCatching(State& state, StartFields& fields);

}  // namespace wolist
