// Helpers of the barcode tests: a recording user port, daily list workbooks
// written from compact line texts, and barcode sheets rendered as lines.
//
// A line text is a daily list row: cells of columns 1, 2, ... split by "|";
// "" is an empty cell, "''" an empty text, "=x" the number x, "#N/A" (any
// error text) that error value, anything else a text. A rendered barcode row
// uses the same notation, with "#" before a cell set in the barcode font;
// trailing empty cells are left out, and a row that holds no cell at all is
// "-".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "spreadsheet/application.h"
#include "spreadsheet/formats/open.h"
#include "spreadsheet/value.h"
#include "support/recording_port.h"

namespace wolist::test {

inline constexpr const char* kBarcodeFontName = "3 of 9 Barcode";

inline std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    cells.push_back(line.substr(start, bar - start));
    if (bar == std::string::npos) return cells;
    start = bar + 1;
  }
}

inline xl::Value CellValue(const std::string& cell) {
  if (cell.empty()) return xl::Value();
  if (cell == "''") return xl::Value::Text("");
  if (cell[0] == '=') return xl::Value::Number(std::stod(cell.substr(1)));
  uint8_t code = 0;
  if (xl::ErrorFromText(cell, &code)) return xl::Value::Error(code);
  return xl::Value::Text(cell);
}

// One daily list sheet: line texts by row number.
using ListSheet = std::map<int32_t, std::string>;

// Writes a workbook of max(3, sheets.size()) sheets with the lines given.
inline void WriteListBook(const std::string& path, const std::vector<ListSheet>& sheets) {
  xl::Application app(xl::Regional(), nullptr);
  xl::Workbook& wb = app.Add();
  while (wb.sheets().size() < sheets.size()) wb.AddSheet("Sheet" + std::to_string(wb.sheets().size() + 1));
  for (size_t s = 0; s < sheets.size(); ++s) {
    // Straight into the sheet: an empty text stays one, as other programs
    // may write it.
    for (const auto& [row, line] : sheets[s]) {
      std::vector<std::string> cells = SplitCells(line);
      for (size_t c = 0; c < cells.size(); ++c) {
        if (!cells[c].empty()) wb.sheets()[s]->SetValue(row, static_cast<int32_t>(c + 1), CellValue(cells[c]));
      }
    }
  }
  app.Activate(*wb.sheets()[0]);
  app.SaveAs(wb, path);
}

inline std::string RenderCell(const xl::Workbook& wb, const xl::Cell& cell) {
  std::string out;
  const xl::Style& style = wb.styles.at(cell.style);
  if (wb.fonts.at(style.font).name == kBarcodeFontName) out += '#';
  switch (cell.value.type()) {
    case xl::ValueType::kEmpty:
      break;
    case xl::ValueType::kText:
      out += cell.value.text().empty() ? "''" : cell.value.text();
      break;
    case xl::ValueType::kNumber:
      out += "=" + xl::NumberAsText(cell.value.number());
      break;
    default:
      out += "?" + xl::ValueAsText(cell.value, xl::Regional());
  }
  return out;
}

// Rows 1 to the last stored row of a sheet, rendered.
inline std::vector<std::string> RenderSheet(const xl::Workbook& wb, const xl::Worksheet& ws) {
  std::vector<std::string> lines;
  for (const xl::Row& row : ws.rows()) {
    if (row.cells.empty()) continue;
    while (static_cast<int32_t>(lines.size()) < row.row - 1) lines.push_back("-");
    std::vector<std::string> cells;
    for (const xl::Cell& cell : row.cells) {
      cells.resize(cell.column);
      cells[cell.column - 1] = RenderCell(wb, cell);
    }
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "|" : "") + cells[i];
    lines.push_back(line);
  }
  return lines;
}

// The line text of a daily list row with the given cells from column 1.
inline std::string Line(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "|" : "") + cells[i];
  return line;
}

// The barcode row rendered for the given packed texts: "#*t*" for a text;
// an empty text leaves its cell empty, as the spreadsheet program does.
inline std::string Bars(const std::vector<std::string>& texts) {
  std::vector<std::string> cells;
  for (const std::string& t : texts) cells.push_back(t.empty() ? "" : "#*" + t + "*");
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  return Line(cells);
}

}  // namespace wolist::test
