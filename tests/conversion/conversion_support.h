// Helpers of the conversion tests: a recording user port, small workbooks
// written with the engine, and the daily list read back as lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/application.h"
#include "spreadsheet/formats/open.h"
#include "spreadsheet/value.h"
#include "support/recording_port.h"

namespace wolist::test {

struct Put {
  int32_t row, column;
  xl::Value value;
};
using Puts = std::vector<Put>;

inline xl::Value T(std::string s) { return xl::Value::Text(std::move(s)); }
inline xl::Value Date(int y, int m, int d) { return xl::Value::Date(xl::SerialFromCivil({y, m, d})); }

// Writes an .xls with `sheets.size()` sheets (at least three), cells as given.
inline void WriteBook(const std::string& path, const std::vector<Puts>& sheets) {
  xl::Application app(xl::Regional(), nullptr);
  xl::Workbook& wb = app.Add();
  while (wb.sheets().size() < sheets.size()) wb.AddSheet("Sheet" + std::to_string(wb.sheets().size() + 1));
  for (size_t s = 0; s < sheets.size(); ++s) {
    app.Activate(*wb.sheets()[s]);
    for (const Put& p : sheets[s]) app.Cells(p.row, p.column).SetValue(p.value);
  }
  app.Activate(*wb.sheets()[0]);
  app.SaveAs(wb, path);
}

// The rows of one sheet (0-based index) from row 1 to the last used row; a
// row is its cells' texts from column 1 joined by "|", trailing empty cells
// left out ("" for an empty row).
inline std::vector<std::string> SheetLines(const xl::Workbook& wb, size_t sheet) {
  std::vector<std::string> lines;
  const xl::Worksheet& ws = *wb.sheets().at(sheet);
  for (const xl::Row& row : ws.rows()) {
    while (static_cast<int32_t>(lines.size()) < row.row) lines.emplace_back();
    std::string& line = lines.back();
    int32_t column = 1;
    for (const xl::Cell& cell : row.cells) {
      if (cell.value.is_empty()) continue;
      for (; column < cell.column; ++column) line += '|';
      line += xl::ValueAsText(cell.value, xl::Regional());
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

inline std::vector<std::string> SheetLines(const std::string& path, size_t sheet) {
  return SheetLines(*xl::ReadWorkbookFile(path), sheet);
}

}  // namespace wolist::test
