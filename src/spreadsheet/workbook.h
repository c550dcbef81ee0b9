// The in-memory workbook: sheets of cells, fonts and styles, column widths,
// page setup and selection.
//
// A Workbook is what a file reader produces and a file writer consumes; the
// server objects (application.h) work on it. Rows and columns are 1-based.
// A worksheet stores its cells as rows of cells sorted by column, rows sorted
// by row number, so iteration in row-major (Find) order is cheap. Every change
// of a cell bumps the sheet's version, which invalidates derived indexes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/block_pool.h"
#include "spreadsheet/value.h"

namespace wolist::xl {

// Largest sheet that the program accepts (the .xlsx grid); the .xls writer
// refuses cells beyond 65536 x 256 with an error naming the cell.
constexpr int32_t kMaxRows = 1048576;
constexpr int32_t kMaxColumns = 16384;
// Most sheets a workbook may have (as in LibreOffice): a file that lists more
// is refused before they are built.
constexpr size_t kMaxSheets = 10000;

struct Font {
  std::string name = "Arial";
  uint16_t height = 200;       // twips (1/20 point)
  uint16_t weight = 400;       // 400 normal, 700 bold
  bool italic = false;
  bool strikeout = false;
  uint8_t underline = 0;       // 0 none, 1 single, 2 double, 0x21/0x22 accounting
  uint16_t color = 0x7FFF;     // palette index, 0x7FFF automatic
  uint8_t family = 0;
  uint8_t charset = 0;
  bool operator==(const Font&) const = default;
};

// The formatting of a cell that the program keeps: its font and its number
// format code ("General", "yyyy/m/d", "0.00" ...).
struct Style {
  uint32_t font = 0;  // index into Workbook::fonts
  std::string number_format = "General";
  bool operator==(const Style&) const = default;
};

// Most distinct cell formats a workbook may have (Excel's own limit is
// 64,000): a cell keeps its style index in 16 bits.
constexpr size_t kMaxStyles = 65536;

// 16 bytes: the column and style in 16 bits each (kMaxColumns and
// kMaxStyles fit), the value inline.
struct Cell {
  Cell() = default;
  Cell(int32_t column, uint32_t style, Value value)
      : column(static_cast<uint16_t>(column)), style(static_cast<uint16_t>(style)), value(std::move(value)) {}
  uint16_t column = 0;
  uint16_t style = 0;  // index into Workbook::styles
  Value value;
};
static_assert(sizeof(Cell) == 16);

// The cells of a row are one block of the block pool (block_pool.h).
using CellVector = std::vector<Cell, PoolAllocator<Cell>>;

struct Row {
  int32_t row = 0;
  CellVector cells;  // sorted by column, no duplicates
};

struct CellRange {
  int32_t first_row = 1, first_column = 1, last_row = 1, last_column = 1;
  bool operator==(const CellRange&) const = default;
};

struct PageSetup {
  // Margins in points (1/72 inch); the .xls format stores inches.
  double top_margin = 72.0, bottom_margin = 72.0;
  double left_margin = 54.0, right_margin = 54.0;
  double header_margin = 21.6, footer_margin = 21.6;
  int32_t orientation = 1;        // 1 portrait, 2 landscape
  std::optional<int32_t> zoom = 100;  // percent; nullopt = Zoom False (fit to pages)
  int32_t fit_to_pages_wide = 1;
  int32_t fit_to_pages_tall = 1;
  int32_t paper_size = 9;         // A4
  bool operator==(const PageSetup&) const = default;
};

class Worksheet {
 public:
  explicit Worksheet(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // The row of that number, or nullptr when the sheet holds none. A sheet
  // that holds every row from its first on finds it without a search.
  const Row* FindRow(int32_t row) const;
  // The cell at (row, column), or nullptr when nothing is stored there.
  const Cell* Find(int32_t row, int32_t column) const;
  // The cell at (row, column), created empty with style 0 when missing.
  Cell& At(int32_t row, int32_t column);
  // Stores a value, keeping the cell's style. Fast when cells come in
  // row-major order, as readers produce them.
  void SetValue(int32_t row, int32_t column, Value value);
  // Stores a value and style at once (readers).
  void Put(int32_t row, int32_t column, Value value, uint32_t style);
  // Adds a row of cells sorted by column, without duplicates (readers). Past
  // the last row it is appended whole; otherwise its cells go in as by Put.
  void AppendRow(Row row);
  // Removes values and formats of every cell.
  void ClearAll();
  // Removes values and formats of the cells in an area.
  void Erase(const CellRange& area);

  const std::vector<Row>& rows() const { return rows_; }
  // Highest used row and column (0 when the sheet is empty).
  int32_t LastRow() const;
  int32_t LastColumn() const;
  size_t CellCount() const;

  uint64_t version() const { return version_; }
  void Touch() { ++version_; }

  // Column widths in 1/256 of the width of the default font's "0".
  std::map<int32_t, uint16_t>& column_widths() { return column_widths_; }
  const std::map<int32_t, uint16_t>& column_widths() const { return column_widths_; }
  uint16_t default_column_width = 8;  // characters

  PageSetup page_setup;
  CellRange selection;      // the selected cells; A1 by default
  bool tab_selected = false;  // the sheet's tab is selected (the active sheet's is)

 private:
  std::string name_;
  std::vector<Row> rows_;
  std::map<int32_t, uint16_t> column_widths_;
  uint64_t version_ = 0;
};

class Workbook {
 public:
  // An empty workbook: one default font (Arial 10) and style, no sheets.
  Workbook();

  std::vector<std::unique_ptr<Worksheet>>& sheets() { return sheets_; }
  const std::vector<std::unique_ptr<Worksheet>>& sheets() const { return sheets_; }
  Worksheet& AddSheet(std::string name);

  // 0-based index of the active sheet.
  size_t active_sheet = 0;

  std::vector<Font> fonts;    // fonts[0] is the default font
  std::vector<Style> styles;  // styles[0] is the default style (font 0, General)
  // Index of an equal font or style, appended when new; a style past
  // kMaxStyles throws std::length_error.
  uint32_t InternFont(const Font& f);
  uint32_t InternStyle(const Style& s);
  // The style of a cell, with a font of this name (interned).
  uint32_t StyleWithFontName(uint32_t style, const std::string& font_name);
  // The style of a cell, with a date format when its format is not one.
  uint32_t StyleForDate(uint32_t style);

  // The file the workbook was opened from or last saved to ("" when new).
  std::string path;
  // False once anything changed since open or save; set by the server's Saved.
  bool saved = true;

 private:
  std::vector<std::unique_ptr<Worksheet>> sheets_;
};

// True when a number format code shows a date or time (built-in date ids are
// mapped to their codes by the readers). Quoted text, escaped characters and
// bracketed colours/conditions are ignored; "[h]" style elapsed time counts.
bool IsDateFormat(std::string_view format_code);

// The format code of a built-in number format id, "" when unknown. Ids 0-49
// are the international ones; the East Asian date ids (27-36, 50-58) and the
// Thai ones (71-81) map to a date code so that their cells read as dates.
std::string_view BuiltinNumberFormat(int id);

// "A1"-style name of a cell ("C5", "AB12").
std::string CellReference(int32_t row, int32_t column);

}  // namespace wolist::xl
