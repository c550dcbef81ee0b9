// The settings store "setup.xls": the two input paths in row 2.
#pragma once

#include "program/state.h"

namespace wolist {

// Load at start-up: reads SchedulePath and DetailPath from row 2 of the first
// sheet of SettingsPath, creating the workbook with its two headings when it
// cannot be opened. Failures inside the creation escape.
void LoadSettings(State& state);

// Save from the dialog: writes both paths into row 2 of the sheet active at
// opening, activates the first sheet, fits its columns and saves. Failures
// escape; the file on disk stays as it was.
void SaveSettings(State& state);

}  // namespace wolist
