/*
 * Takes worksheets 1 to 3 in turn and gives each its fitted columns, margins, name and one-page
 * landscape setup. Names are compared with those of the other sheets before they are set, and a
 * clash throws out of the loop, leaving the sheets already done changed.
 */
#include "barcode/print_layout.h"

#include <cctype>
#include <string>

namespace wolist {
namespace {

bool SameSheetName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for negative values other than EOF, which bytes of
    // UTF-8 text can be where char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Worksheets(n).Name := name. Sheet names are unique in a workbook, compared
// without regard to case, so a name that another sheet bears is refused as
// the server refuses it.
void SetSheetName(xl::Application& app, int32_t n, const std::string& name) {
  xl::Worksheet& ws = app.Worksheets(n);
  const auto& sheets = app.ActiveWorkbook().sheets();
  for (size_t i = 0; i < sheets.size(); ++i) {
    // The sheet itself is skipped by address, so it may be given the name it already has.
    if (sheets[i].get() == &ws || !SameSheetName(sheets[i]->name(), name)) continue;
    const std::string& path = app.ActiveWorkbook().path;
    throw xl::ServerError("Cannot name sheet " + std::to_string(n) + " of " +
                          (path.empty() ? std::string("a new workbook") : "'" + path + "'") + " \"" + name +
                          "\": sheet " + std::to_string(i + 1) + " already has that name");
  }
  ws.set_name(name);
  app.ActiveWorkbook().saved = false;
}

}  // namespace

const char* BarcodeSheetName(int32_t sheet_no) {
  // sheet_no counts from 1 and must be 1 to 3: 2 reads kNames[1], "Server".
  static const char* const kNames[] = {"PC", "Server", "Wireless"};
  return kNames[sheet_no - 1];
}

void ApplyPrintLayout(xl::Application& aux) {
  for (int32_t n = 1; n <= 3; ++n) {
    aux.Activate(aux.Worksheets(n));
    aux.AllCells(aux.Worksheets(n)).Select();
    aux.Selection().AutoFitColumns();

    aux.Worksheets(n).page_setup.top_margin = kBarcodeTopMargin;
    aux.Worksheets(n).page_setup.bottom_margin = kBarcodeBottomMargin;
    aux.Worksheets(n).page_setup.left_margin = kBarcodeLeftMargin;
    aux.Worksheets(n).page_setup.right_margin = kBarcodeRightMargin;

    // The names are set one by one, so if sheet 3 is called "PC" at the start, sheet 1 is refused,
    // although sheet 3 would have become "Wireless" later.
    SetSheetName(aux, n, BarcodeSheetName(n));

    aux.Worksheets(n).page_setup.orientation = kLandscape;
    aux.Worksheets(n).page_setup.zoom = std::nullopt;
    aux.Worksheets(n).page_setup.fit_to_pages_wide = 1;
    aux.Worksheets(n).page_setup.fit_to_pages_tall = 1;
    aux.ActiveWorkbook().saved = false;
  }
}

}  // namespace wolist
