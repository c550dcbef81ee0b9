// The conversion run: builds the daily list "CC.xls" from the schedule and
// the work-order detail workbook for a range of dates.
#pragma once

#include <string>

#include "program/state.h"
#include "program/user_port.h"

namespace wolist {

// The texts of the main window's fields, as typed.
struct ConversionInput {
  std::string start_text;   // Edit1
  std::string end_text;     // Edit2
  std::string format_text;  // Edit3
};

// Button1Click. Reports boxes through `ui`; any other failure escapes as an
// exception whose message is fit for the error box.
CommandEnd RunConversion(State& state, const ConversionInput& input, UserPort& ui);

}  // namespace wolist
