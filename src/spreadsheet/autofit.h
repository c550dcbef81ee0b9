// Column width estimate for Columns.AutoFit: one place for the numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "spreadsheet/workbook.h"

namespace wolist::xl {

// Width of a text in characters of the default font's "0" when set in font
// `f`. Wide (East Asian) characters count double; the barcode font's glyphs
// are wider than ordinary letters.
double TextWidthInChars(std::string_view utf8, const Font& f);

// The same measure for many texts in one font: what depends on the font
// alone is worked out once. TextMeasure(f).Width(t) == TextWidthInChars(t, f).
class TextMeasure {
 public:
  explicit TextMeasure(const Font& f);
  double Width(std::string_view utf8) const;

 private:
  bool barcode_;
  double scale_;  // bold and size
};

// Column width in 1/256 character that shows a text of that width, with the
// padding a spreadsheet adds; capped at 255 characters.
uint16_t ColumnWidthFor(double width_in_chars);

}  // namespace wolist::xl
