#include "spreadsheet/autofit.h"

#include <algorithm>
#include <cmath>

#include "spreadsheet/codepage.h"

namespace wolist::xl {

// The estimate, all in one place.
//
// Unit: the width of "0" in the default font, Arial 10 pt (7 pixels at
// 96 dpi), which is the unit of column widths.
//
// - Printable ASCII uses Arial's advance widths in 1/1000 em (the same as
//   Helvetica's published metrics; Liberation Sans matches them). A digit is
//   556, so a character counts width/556 digits.
// - East Asian wide characters (CJK ideographs, kana, Hangul, full-width
//   forms) are drawn from a CJK font whose glyphs are one em wide: about
//   1.8 digits at 10 pt; they count 2, as spreadsheets count them.
// - Other characters count as one digit.
// - The Code 39 barcode font ("3 of 9 Barcode" and its relatives): a Code 39
//   character is 9 elements, 3 of them wide, plus the gap between characters:
//   13 narrow modules at a 2:1 wide/narrow ratio, 16 at 3:1. Barcode fonts
//   make such a glyph about one em wide (a 16-unit glyph in a 16-unit em; at
//   12 pt a module is 10 mil = 0.06 em, so 16 modules are 0.96 em). One em is
//   1000/556 = 1.8 digits, so every character of the barcode font counts 1.8.
// - Bold adds 5% (Arial Bold's letters are a little wider than regular).
// - The width scales with the font size relative to 10 pt.
namespace {

constexpr double kDigitAdvance = 556;  // Arial "0", 1/1000 em
constexpr short kArialAdvance[95] = {
    // ' '  !    "    #    $    %    &    '    (    )    *    +    ,    -    .    /
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    // 0-9
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,
    // :   ;    <    =    >    ?    @
    278, 278, 584, 584, 584, 556, 1015,
    // A-Z
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667,
    944, 667, 667, 611,
    // [   \    ]    ^    _    `
    278, 278, 278, 469, 556, 333,
    // a-z
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500,
    722, 500, 500, 500,
    // {   |    }    ~
    334, 260, 334, 584,
};
constexpr double kWideChar = 2.0;
constexpr double kBarcodeChar = 1000.0 / kDigitAdvance;  // one em per Code 39 glyph
constexpr double kBoldFactor = 1.05;
constexpr double kDefaultHeight = 200;  // twips: 10 pt

// Column width padding: a spreadsheet adds 5 pixels of margin to the text,
// 5/7 of a digit at 7 pixels per digit.
constexpr double kPaddingChars = 5.0 / 7.0;
constexpr double kMaxColumnChars = 255;

bool IsEastAsianWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

bool IsBarcodeFont(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == ' ') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded.find("3of9") != std::string::npos || folded.find("code39") != std::string::npos;
}

}  // namespace

TextMeasure::TextMeasure(const Font& f)
    : barcode_(IsBarcodeFont(f.name)),
      scale_((f.weight >= 700 ? kBoldFactor : 1.0) * (f.height > 0 ? f.height : kDefaultHeight) / kDefaultHeight) {}

double TextMeasure::Width(std::string_view utf8) const {
  double width = 0;
  int64_t ascii = 0;  // advances of printable ASCII, the common case, in 1/1000 em
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c < 0x7F && !barcode_) {
      ascii += kArialAdvance[c - 0x20];
      ++i;
      continue;
    }
    char32_t cp;
    bool valid;  // an invalid byte counts as a narrow character of its own
    i += DecodeUtf8(utf8, i, &cp, &valid);
    if (!valid) cp = c;
    if (barcode_) {
      width += kBarcodeChar;
    } else if (IsEastAsianWide(cp)) {
      width += kWideChar;
    } else {
      width += 1;
    }
  }
  return (width + static_cast<double>(ascii) / kDigitAdvance) * scale_;
}

double TextWidthInChars(std::string_view utf8, const Font& f) { return TextMeasure(f).Width(utf8); }

uint16_t ColumnWidthFor(double width_in_chars) {
  if (!(width_in_chars > 0)) width_in_chars = 0;
  double chars = std::min(width_in_chars + kPaddingChars, kMaxColumnChars);
  return static_cast<uint16_t>(std::ceil(chars * 256));
}

}  // namespace wolist::xl
