// The print layout of the barcode workbook: fitted columns, the sheet names
// "PC", "Server", "Wireless" and one landscape page per sheet.
#pragma once

#include "spreadsheet/application.h"

namespace wolist {

// Page setup shared by the three barcode sheets. The margins are the doubles
// nearest to 200/7 and 100/7 points.
inline constexpr double kBarcodeTopMargin = 200.0 / 7;
inline constexpr double kBarcodeBottomMargin = 200.0 / 7;
inline constexpr double kBarcodeLeftMargin = 100.0 / 7;
inline constexpr double kBarcodeRightMargin = 100.0 / 7;
inline constexpr int32_t kLandscape = 2;

// The name of barcode sheet 1, 2 or 3.
const char* BarcodeSheetName(int32_t sheet_no);

// On the barcode instance, for sheet 1, 2, 3 in turn: activates it, selects
// all its cells and fits the selection's columns, sets the margins, the name,
// then landscape, no zoom, one page wide and one tall. Every setting reaches
// the sheet again by its number. Leaves sheet 3 active and every sheet with
// all cells selected. Nothing is caught: a sheet missing, or a name that
// another sheet of the workbook already bears, raises ServerError.
void ApplyPrintLayout(xl::Application& aux);

}  // namespace wolist
