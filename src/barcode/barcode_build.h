// The barcode build: "DD.xls" from the daily list "CC.xls", with its print
// layout.
#pragma once

#include "program/state.h"
#include "program/user_port.h"

namespace wolist {

// Button3Click. Reports boxes through `ui`; any other failure escapes as an
// exception whose message is fit for the error box.
CommandEnd RunBarcodeBuild(State& state, UserPort& ui);

}  // namespace wolist
