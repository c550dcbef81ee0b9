/*
 * Stores a sheet as rows in ascending row order, each with its cells in ascending column order,
 * which is what lets lookups use binary search. Single-cell writes go through At, which inserts at
 * the sorted place, while AppendRow can move a whole row onto the end; every change made here to
 * the stored cells advances version_. A cell refers to its style by index and a style to its font
 * by index, and interning reuses an equal entry before adding one. The remaining functions
 * classify and supply number formats and spell cell references.
 */
#include "spreadsheet/workbook.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace wolist::xl {

const Row* Worksheet::FindRow(int32_t row) const {
  // Rows without gaps are found by position: when the first row is 5, row 8 sits at index 3. A gap
  // makes the guess miss, and the binary search below takes over. The subtraction is done in 64
  // bits so that it cannot overflow.
  if (!rows_.empty() && row >= rows_.front().row) {
    const size_t guess = static_cast<size_t>(int64_t{row} - rows_.front().row);
    if (guess < rows_.size() && rows_[guess].row == row) return &rows_[guess];
  }
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& r, int32_t v) { return r.row < v; });
  return it != rows_.end() && it->row == row ? &*it : nullptr;
}

const Cell* Worksheet::Find(int32_t row, int32_t column) const {
  const Row* rit = FindRow(row);
  if (!rit) return nullptr;
  auto cit = std::lower_bound(rit->cells.begin(), rit->cells.end(), column,
                              [](const Cell& c, int32_t v) { return c.column < v; });
  return cit != rit->cells.end() && cit->column == column ? &*cit : nullptr;
}

// Returns the cell, creating it empty with style 0 when absent. Use the reference before the next
// insertion or erasure, which may move cells. The version advances even if the caller then changes
// nothing.
Cell& Worksheet::At(int32_t row, int32_t column) {
  ++version_;
  // Appending in row-major order is the common case (readers, line writers).
  if (rows_.empty() || rows_.back().row < row) {
    // Rows written one after the other are mostly alike (the lines of a
    // list): the new row starts with room for as many cells as the last one
    // holds, and the last one gives back the room it did not use, so rows
    // hold their cells without the slack of growing one cell at a time.
    size_t room = 1;
    if (!rows_.empty()) {
      CellVector& last = rows_.back().cells;
      room = std::max<size_t>(1, last.size());
      if (last.capacity() > last.size()) last.shrink_to_fit();
    }
    rows_.push_back(Row{row, {}});
    // Looked up again because push_back may have moved the rows, which leaves the earlier
    // reference to the last row's cells unusable.
    CellVector& cells = rows_.back().cells;
    cells.reserve(room);
    cells.push_back(Cell{column, 0, Value()});
    return cells.back();
  }
  // The append case has returned, so there is at least one row and the last one is not below the
  // wanted row. Filling the last row thus skips the search.
  auto rit = rows_.back().row == row
                 ? rows_.end() - 1
                 : std::lower_bound(rows_.begin(), rows_.end(), row, [](const Row& r, int32_t v) { return r.row < v; });
  // Inserting at the lower bound keeps the rows sorted. The new row has no cells yet, so its first
  // cell is added by the branch that follows.
  if (rit == rows_.end() || rit->row != row) rit = rows_.insert(rit, Row{row, {}});
  auto& cells = rit->cells;
  if (cells.empty() || cells.back().column < column) {
    cells.push_back(Cell{column, 0, Value()});
    return cells.back();
  }
  auto cit = std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int32_t v) { return c.column < v; });
  if (cit == cells.end() || cit->column != column) cit = cells.insert(cit, Cell{column, 0, Value()});
  return *cit;
}

// Leaves the style of an existing cell as it was, whereas Put replaces both.
void Worksheet::SetValue(int32_t row, int32_t column, Value value) { At(row, column).value = std::move(value); }

void Worksheet::Put(int32_t row, int32_t column, Value value, uint32_t style) {
  Cell& c = At(row, column);
  c.value = std::move(value);
  c.style = style;
}

// A row beyond the last is moved in whole, so its cells must already be in ascending column order
// without duplicates; nothing here sorts them. Any other row is merged cell by cell, and incoming
// cells overwrite the value and style of those in the same column.
void Worksheet::AppendRow(Row row) {
  // Storing a row without cells would make LastRow count a row that shows nothing.
  if (row.cells.empty()) return;
  if (rows_.empty() || rows_.back().row < row.row) {
    ++version_;
    rows_.push_back(std::move(row));
    return;
  }
  for (Cell& c : row.cells) Put(row.row, c.column, std::move(c.value), c.style);
}

void Worksheet::ClearAll() {
  std::vector<Row>().swap(rows_);  // the row table's memory goes too
  ++version_;
}

// Both ends of the area are inclusive. Cells are removed outright, style included, and the cells
// to the right keep their column numbers.
void Worksheet::Erase(const CellRange& area) {
  for (Row& r : rows_) {
    if (r.row < area.first_row || r.row > area.last_row) continue;
    std::erase_if(r.cells, [&](const Cell& c) { return c.column >= area.first_column && c.column <= area.last_column; });
  }
  // Rows left empty go too, so that LastRow falls back to the last row that still holds a cell.
  std::erase_if(rows_, [](const Row& r) { return r.cells.empty(); });
  ++version_;
}

int32_t Worksheet::LastRow() const { return rows_.empty() ? 0 : rows_.back().row; }

// Each row's last cell has its highest column, but rows differ in length, so all of them are
// visited. A sheet without cells gives 0.
int32_t Worksheet::LastColumn() const {
  int32_t last = 0;
  for (const Row& r : rows_)
    if (!r.cells.empty()) last = std::max<int32_t>(last, r.cells.back().column);
  return last;
}

size_t Worksheet::CellCount() const {
  size_t n = 0;
  for (const Row& r : rows_) n += r.cells.size();
  return n;
}

// Entry 0 of both tables is the default: new cells start with style 0, and the style functions
// fall back to it for an index out of range.
Workbook::Workbook() {
  fonts.push_back(Font{});
  styles.push_back(Style{});
}

Worksheet& Workbook::AddSheet(std::string name) {
  // Each sheet is allocated separately, so the returned reference stays valid when later sheets
  // make the list grow.
  sheets_.push_back(std::make_unique<Worksheet>(std::move(name)));
  return *sheets_.back();
}

uint32_t Workbook::InternFont(const Font& f) {
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i] == f) return static_cast<uint32_t>(i);
  fonts.push_back(f);
  return static_cast<uint32_t>(fonts.size() - 1);
}

uint32_t Workbook::InternStyle(const Style& s) {
  // Searched from the back: readers intern styles in file order and cells
  // mostly reuse recent ones.
  for (size_t i = styles.size(); i-- > 0;)
    if (styles[i] == s) return static_cast<uint32_t>(i);
  // Checked after the search, so a full table still serves formats it already has.
  if (styles.size() >= kMaxStyles) throw std::length_error("the workbook has more than 65536 distinct cell formats");
  styles.push_back(s);
  return static_cast<uint32_t>(styles.size() - 1);
}

uint32_t Workbook::StyleWithFontName(uint32_t style, const std::string& font_name) {
  // Works on copies: other cells may use the same style and other styles the same font, and
  // interning can move the table entries.
  Style s = style < styles.size() ? styles[style] : styles[0];
  Font f = s.font < fonts.size() ? fonts[s.font] : fonts[0];
  f.name = font_name;
  s.font = InternFont(f);
  return InternStyle(s);
}

uint32_t Workbook::StyleForDate(uint32_t style) {
  Style s = style < styles.size() ? styles[style] : styles[0];
  // A style that already shows dates keeps its own format and index.
  if (IsDateFormat(s.number_format)) return style;
  s.number_format = "yyyy/m/d";
  return InternStyle(s);
}

bool IsDateFormat(std::string_view code) {
  // Counts date/time letters (y m d h s) against digit placeholders (0 # ?)
  // outside quoted text, escaped or padding characters and [brackets]; the
  // rule xlrd uses, so that both readers agree on odd formats.
  if (code == "General" || code == "GENERAL" || code == "general" || code == "@" || code == "0.00E+00" ||
      code == "##0.0E+0" || code.empty())
    return false;
  int date_count = 0, num_count = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      // An unclosed quote ends the scan, and the counts so far decide.
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is literal or padding
    } else if (c == '[') {
      size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else {
      switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'y': case 'm': case 'd': case 'h': case 's': ++date_count; break;
        case '0': case '#': case '?': ++num_count; break;
        default: break;
      }
    }
  }
  // Without digit placeholders one date letter is enough; otherwise the letters must outnumber
  // them, and a tie is no date. "mm:ss.0" has four letters against one placeholder, so it is a
  // date.
  if (date_count && !num_count) return true;
  if (date_count) return date_count > num_count;
  return false;
}

std::string_view BuiltinNumberFormat(int id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);(\"$\"#,##0)";
    case 6: return "\"$\"#,##0_);[Red](\"$\"#,##0)";
    case 7: return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
    case 8: return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "m/d/yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"?\?_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: break;
  }
  // These ids all get one plain date format, which IsDateFormat recognises, so their cells still
  // count as dates.
  if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58) || (id >= 71 && id <= 81)) return "yyyy/m/d";
  if ((id >= 59 && id <= 62) || (id >= 67 && id <= 70)) return "0";
  return "";
}

std::string CellReference(int32_t row, int32_t column) {
  std::string letters;
  // Letters are base 26 without a zero digit, hence the c - 1, and are found from the right.
  // Column 28 gives B (27 % 26 = 1), then 27 / 26 = 1 gives A, so "AB"; column 26 gives Z and
  // stops.
  for (int32_t c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

}  // namespace wolist::xl
