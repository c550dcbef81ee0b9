// The barcode build: "DD.xls" from the daily list "CC.xls", with its print
// layout.
#pragma once

#include "barcode/barcode_pdf.h"
#include "program/state.h"
#include "program/user_port.h"

namespace wolist {

// Button3Click. Reports boxes through `ui`; any other failure escapes as an
// exception whose message is fit for the error box.
CommandEnd RunBarcodeBuild(State& state, UserPort& ui);

// What follows a completed build in both faces: "DD.pdf" beside "DD.xls",
// drawn from the workbook the build saved (the released barcode instance
// keeps it). Without that workbook nothing is written and nothing said.
// The face decides how to show the warnings.
PdfResult WriteBarcodePdfAfterBuild(const State& state);

}  // namespace wolist
