/*
 * Turns the first sheets of a workbook into a PDF in memory, then writes the bytes to disk in one
 * step. WriteBarcodePdf sets up Qt and the PDF writer and hands each sheet to a SheetPainter,
 * first to Layout and then to Paint. Layout pairs the rows into groups of blocks, measures them,
 * and places them as items on pages; Paint only draws those items, so every decision about size
 * and page breaks is made before it. libzint supplies the bar pattern, which is redrawn here from
 * run widths. Lengths are device units of the writer, with Mm converting from millimetres, and
 * value warnings collect in the result the caller gets.
 */
#include "barcode/barcode_pdf.h"

#include <zint.h>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <string_view>

#include "spreadsheet/formats/open.h"
#include "spreadsheet/value.h"

namespace wolist {
namespace {

// Compared with the whole font name, case included: this match alone decides whether a cell gets
// bars or plain text.
constexpr std::string_view kBarcodeFont = "3 of 9 Barcode";
// A font with the Chinese characters; Qt falls back to another one when it
// is missing, and the writer embeds whatever it uses.
constexpr char kTextFamily[] = "WenQuanYi Micro Hei";
// Sheets are taken from the front in workbook order, whatever their names; a workbook with fewer
// just draws those it has.
constexpr int kSheetsDrawn = 3;

// Bar geometry. The narrow bar is 0.25 mm; a symbol wider than the page
// narrows down to kMinNarrowMm, never below.
constexpr double kNarrowMm = 0.25;
constexpr double kMinNarrowMm = 0.19;
// A character has 3 wide and 6 narrow elements, so it takes 3 * 3 + 6 = 15 modules plus a gap of
// 1. A value of n characters with its start and stop makes (n + 2) * 16 - 1 modules: 95 for
// "AB12".
constexpr int kWideModules = 3;
// Counted on each side, so a symbol's total width is its modules plus 20.
constexpr int kQuietModules = 10;
constexpr double kBarHeightMm = 8.0;

// Page layout, millimetres and points.
constexpr double kMarginMm = 10.0;
constexpr double kTitleHeightMm = 10.0;
constexpr double kBlockGapMm = 2.0;    // between the blocks of a line
constexpr double kLineGapMm = 2.0;     // between wrapped lines of one row pair
constexpr double kGroupGapMm = 3.5;    // between row pairs
constexpr double kUnderGapMm = 0.8;    // text to bars, bars to their text
constexpr double kBoxPadMm = 1.5;
constexpr double kTextPt = 9.0;
constexpr double kLabelPt = 8.0;
constexpr double kTitlePt = 14.0;
// One device unit is about 0.021 mm, so the 0.25 mm narrow bar is about 11.8 units. Positions are
// kept as doubles and not rounded to whole units.
constexpr int kResolution = 1200;  // device units per inch

double Mm(double mm) { return mm * kResolution / 25.4; }

// A Code 39 symbol with its start and stop characters, as alternating bar and
// space widths in narrow modules, a bar first.
struct Code39 {
  // Even indexes are bars and odd ones spaces; Paint relies on this order to know what to fill.
  std::vector<int> runs;
  // The sum of runs, without the quiet zones; whoever needs the full width adds them.
  int modules = 0;
};

// kInvalid and kTooLong get their own wording in SetBottom, while kFailed passes on the cause set
// by the encoder.
enum class Encoding { kOk, kInvalid, kTooLong, kFailed };

// The bar pattern comes from libzint (which upper-cases letters); its
// symbol has wide elements of 2 modules, drawn here 3 modules wide.
Encoding EncodeCode39(const std::string& data, Code39* out, std::string* cause) {
  // The deleter frees the symbol together with its vector data on each return path, so the
  // rectangles must be read before this pointer goes out of scope.
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> sym(ZBarcode_Create(), ZBarcode_Delete);
  if (!sym) {
    *cause = "out of memory";
    return Encoding::kFailed;
  }
  sym->symbology = BARCODE_CODE39;
  // No text from libzint: the label under the bars is drawn separately in the embedded face.
  sym->show_hrt = 0;
  int rc = ZBarcode_Encode_and_Buffer_Vector(sym.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                             static_cast<int>(data.size()), 0);
  // Codes below ZINT_ERROR are warnings that still come with a usable symbol, so they go on to the
  // bars.
  if (rc >= ZINT_ERROR) {
    *cause = sym->errtxt;
    if (rc == ZINT_ERROR_INVALID_DATA) return Encoding::kInvalid;
    if (rc == ZINT_ERROR_TOO_LONG) return Encoding::kTooLong;
    return Encoding::kFailed;
  }
  // Bars as (left, right), touching rectangles merged.
  std::vector<std::pair<double, double>> bars;
  for (const zint_vector_rect* r = sym->vector ? sym->vector->rectangles : nullptr; r; r = r->next) {
    if (r->colour == -1 && r->width > 0) bars.emplace_back(r->x, r->x + r->width);
  }
  // The merge below and the gaps between neighbours both need the bars in order from left to
  // right.
  std::sort(bars.begin(), bars.end());
  double unit = 0;
  std::vector<std::pair<double, double>> merged;
  for (const auto& b : bars) {
    // The tolerance absorbs rounding in libzint's coordinates. Bars at (0, 1) and (1, 2) become
    // one bar (0, 2); left apart, they would give a space of width 0, which add_run refuses.
    if (!merged.empty() && b.first - merged.back().second < 1e-3) {
      merged.back().second = std::max(merged.back().second, b.second);
    } else {
      merged.push_back(b);
    }
  }
  // The narrowest bar is the module width. This works because each Code 39 symbol has narrow bars,
  // at the least in its start character.
  for (const auto& b : merged) unit = unit == 0 ? b.second - b.first : std::min(unit, b.second - b.first);
  if (merged.empty() || unit <= 0) {
    *cause = "libzint gave no bars";
    return Encoding::kFailed;
  }
  Code39 code;
  // Converts a width to modules and refuses whatever is not narrow or wide. With a unit of 2, a
  // width of 2 gives a run of 1, and a width of 4 rounds to 2 modules and is stored as 3.
  auto add_run = [&](double width) {
    long m = std::lround(width / unit);
    if (m != 1 && m != 2) return false;
    code.runs.push_back(m == 1 ? 1 : kWideModules);
    code.modules += code.runs.back();
    return true;
  };
  for (size_t i = 0; i < merged.size(); ++i) {
    // The space before a bar is added ahead of the bar itself, and the first bar has none. That
    // keeps bars at even indexes and leaves a bar at both ends.
    if ((i > 0 && !add_run(merged[i].first - merged[i - 1].second)) || !add_run(merged[i].second - merged[i].first)) {
      *cause = "libzint gave a pattern that is not Code 39";
      return Encoding::kFailed;
    }
  }
  *out = std::move(code);
  return Encoding::kOk;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Changes ASCII letters only, so the bytes of a multi-byte UTF-8 character stay whole.
std::string ToUpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// True for an empty string too; only the space counts as blank, not a tab.
bool IsBlankOnly(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// What stands under a column's text: bars, a framed text (a value that
// Code 39 cannot carry), or a plain text (a cell of a barcode row that is
// not in the barcode font).
struct Block {
  int32_t column = 0;
  QString top;
  enum class Bottom { kNone, kBars, kBox, kText } bottom = Bottom::kNone;
  // Meaningful only when bottom is kBars, as is narrow.
  Code39 code;
  double narrow = 0;  // device units
  QString label;      // under the bars, in the box, or the plain text
  // The widest of the top text and whatever stands under it. It starts with the text, and the
  // later steps only raise it.
  double width = 0;   // device units
  double top_height = 0;
};

// A text row with the barcode row under it; either may be missing.
struct Group {
  bool has_top = false;
  bool has_bottom = false;
  std::vector<Block> blocks;
};

// One thing drawn at its place on a page: a text, a symbol's bars with
// their quiet zones, or a framed text.
struct Item {
  enum class Kind { kText, kBars, kBox } kind = Kind::kText;
  QRectF rect;
  QString text;
  // Points into the SheetPainter that made the item, so pages from Layout must not outlive that
  // object.
  const QFont* font = nullptr;
  int flags = 0;
  Code39 code;
  double narrow = 0;

  static Item Text(Kind kind, QRectF rect, QString text, const QFont* font, int flags) {
    Item it;
    it.kind = kind;
    it.rect = rect;
    it.text = std::move(text);
    it.font = font;
    it.flags = flags;
    return it;
  }
  static Item Bars(QRectF rect, const Code39& code, double narrow) {
    Item it;
    it.kind = Kind::kBars;
    it.rect = rect;
    it.code = code;
    it.narrow = narrow;
    return it;
  }
};

class SheetPainter {
 public:
  SheetPainter(QPdfWriter& writer, const std::string& pdf_path, const xl::Regional& regional,
               std::vector<std::string>& warnings)
      : writer_(writer), pdf_path_(pdf_path), regional_(regional), warnings_(warnings) {
    QString family = QFontDatabase::families().contains(kTextFamily) ? QString(kTextFamily) : QFont().family();
    text_font_ = QFont(family);
    text_font_.setPointSizeF(kTextPt);
    label_font_ = QFont(family);
    label_font_.setPointSizeF(kLabelPt);
    title_font_ = QFont(family);
    title_font_.setPointSizeF(kTitlePt);
    title_font_.setBold(true);
    // The size inside the margins, about 277 by 190 mm for landscape A4. The writer's resolution
    // and page layout must therefore be set before this object is made.
    page_width_ = writer_.width();
    page_height_ = writer_.height();
  }

  // Lays a sheet out into pages; Paint draws them.
  std::vector<std::vector<Item>> Layout(const xl::Workbook& wb, const xl::Worksheet& ws);
  void Paint(QPainter& p, const std::string& title, const std::vector<std::vector<Item>>& pages, bool first_sheet);

 private:
  std::string FontName(const xl::Workbook& wb, const xl::Cell& cell) const;
  std::string Text(const xl::Value& v) const;
  Group MakeGroup(const xl::Workbook& wb, const xl::Worksheet& ws, const xl::Row* top, const xl::Row* bottom);
  void SetBottom(Block& b, const std::string& framed, const std::string& where);
  double TextWidth(const QFont& f, const QString& s) const;
  double TextHeight(const QFont& f, const QString& s, double width) const;

  QPdfWriter& writer_;
  const std::string& pdf_path_;
  const xl::Regional& regional_;
  std::vector<std::string>& warnings_;
  QFont text_font_, label_font_, title_font_;
  double page_width_ = 0, page_height_ = 0;
};

std::string SheetPainter::FontName(const xl::Workbook& wb, const xl::Cell& cell) const {
  // A style or font index outside the workbook's tables gives an empty name, which matches no
  // barcode font, so the cell is treated as ordinary text.
  if (cell.style >= wb.styles.size()) return {};
  uint32_t font = wb.styles[cell.style].font;
  return font < wb.fonts.size() ? wb.fonts[font].name : std::string();
}

std::string SheetPainter::Text(const xl::Value& v) const {
  // Errors are shown by their error text and do not go through the regional formatting.
  if (v.type() == xl::ValueType::kError) return std::string(xl::ErrorText(v.error_code()));
  return xl::ValueAsText(v, regional_);
}

// Measured with the writer as the device, so the result is in its units. Text wider than the page
// wraps, and the width is then capped at the page.
double SheetPainter::TextWidth(const QFont& f, const QString& s) const {
  QFontMetricsF fm(f, &writer_);
  return std::min(page_width_, fm.boundingRect(QRectF(0, 0, page_width_, 1e9), Qt::TextWrapAnywhere, s).width());
}

double SheetPainter::TextHeight(const QFont& f, const QString& s, double width) const {
  QFontMetricsF fm(f, &writer_);
  // At least one line high, even where the bounding box of the glyphs is lower.
  return std::max(fm.height(), fm.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWrapAnywhere, s).height());
}

// Decides between bars, a framed text and nothing, and records a warning for the framed case. It
// expects b.width to hold the width of the top text already, and widens it where needed.
void SheetPainter::SetBottom(Block& b, const std::string& framed, const std::string& where) {
  // The value between the frame of asterisks.
  std::string value = framed;
  // "*AB 12*" gives "AB 12", and "**" gives an empty value that draws nothing. The size test keeps
  // a lone "*", whose first and last characters are the same one, as a value.
  if (value.size() >= 2 && value.front() == '*' && value.back() == '*') value = value.substr(1, value.size() - 2);
  if (IsBlankOnly(value)) return;
  auto code = std::make_unique<Code39>();
  std::string cause;
  Encoding e = EncodeCode39(value, code.get(), &cause);
  if (e == Encoding::kOk) {
    // Narrow enough to fit the page, never below the scanning minimum.
    int total = code->modules + 2 * kQuietModules;
    // "AB12" needs 95 + 20 = 115 modules and gets the full 0.25 mm, about 28.8 mm in all. A value
    // of 70 characters needs 1171 modules, so on a width of 277 mm its narrow bar shrinks to about
    // 0.237 mm.
    double narrow = std::min(Mm(kNarrowMm), page_width_ / total);
    if (narrow >= Mm(kMinNarrowMm)) {
      b.bottom = Block::Bottom::kBars;
      b.narrow = narrow;
      // The label is upper-cased to show what the bars carry; the framed text further down keeps
      // the value as it was typed.
      b.label = Q(ToUpperAscii(value));
      b.width = std::max({b.width, narrow * total, TextWidth(label_font_, b.label)});
      b.code = *code;
      return;
    }
    cause = "its bars are wider than the page";
  } else if (e == Encoding::kInvalid) {
    cause = "it has a character that Code 39 cannot carry";
  } else if (e == Encoding::kTooLong) {
    cause = "it is longer than Code 39 carries";
  }
  warnings_.push_back(pdf_path_ + ": " + where + ": the value \"" + value + "\" is printed without bars, as " +
                      cause);
  b.bottom = Block::Bottom::kBox;
  b.label = Q(value);
  // Room for the padding on both sides, which Paint takes off again before it draws the text.
  b.width = std::max(b.width, std::min(page_width_, TextWidth(label_font_, b.label) + 2 * Mm(kBoxPadMm)));
}

// Builds one block per column used in either row. At most one of the two rows may be null, and
// columns with nothing to show are dropped, so the group can come back without blocks.
Group SheetPainter::MakeGroup(const xl::Workbook& wb, const xl::Worksheet& ws, const xl::Row* top,
                              const xl::Row* bottom) {
  Group g;
  g.has_top = top != nullptr;
  g.has_bottom = bottom != nullptr;
  // Columns of both rows, in order.
  std::vector<int32_t> columns;
  for (const xl::Row* r : {top, bottom}) {
    if (!r) continue;
    for (const xl::Cell& c : r->cells) columns.push_back(c.column);
  }
  std::sort(columns.begin(), columns.end());
  // A column filled in both rows was collected twice; unique needs the sorting above to find the
  // pair.
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  for (int32_t col : columns) {
    Block b;
    b.column = col;
    if (top) {
      const xl::Cell* c = ws.Find(top->row, col);
      std::string t = c ? Text(c->value) : std::string();
      if (!IsBlankOnly(t)) {
        b.top = Q(t);
        b.width = TextWidth(text_font_, b.top);
        // Measured at the text's own width. The final column is at least that wide, so the text
        // needs no more lines there than were counted here.
        b.top_height = TextHeight(text_font_, b.top, b.width);
      }
    }
    if (bottom) {
      const xl::Cell* c = ws.Find(bottom->row, col);
      std::string t = c ? Text(c->value) : std::string();
      // A non-empty text means the cell was found, so the emptiness test must come before c is
      // dereferenced.
      if (!t.empty() && FontName(wb, *c) == kBarcodeFont) {
        SetBottom(b, t, "sheet \"" + ws.name() + "\", cell " + xl::CellReference(bottom->row, col));
      } else if (!IsBlankOnly(t)) {
        b.bottom = Block::Bottom::kText;
        b.label = Q(t);
        b.width = std::max(b.width, TextWidth(label_font_, b.label));
      }
    }
    if (!b.top.isEmpty() || b.bottom != Block::Bottom::kNone) g.blocks.push_back(std::move(b));
  }
  return g;
}

std::vector<std::vector<Item>> SheetPainter::Layout(const xl::Workbook& wb, const xl::Worksheet& ws) {
  // Row pairs: a text row and the barcode row right under it.
  auto is_barcode_row = [&](const xl::Row& r) {
    // One non-empty cell in the barcode font is enough; an empty cell that merely has the font
    // does not count.
    return std::any_of(r.cells.begin(), r.cells.end(), [&](const xl::Cell& c) {
      return FontName(wb, c) == kBarcodeFont && !c.value.is_empty();
    });
  };
  std::vector<Group> groups;
  const auto& rows = ws.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const xl::Row* top = nullptr;
    const xl::Row* bottom = nullptr;
    if (is_barcode_row(rows[i])) {
      bottom = &rows[i];
    } else {
      top = &rows[i];
      // The rows must be direct neighbours by number, not just in the list. The increment consumes
      // the barcode row so that it does not form a group again: text, text, barcode gives the
      // first row alone and then a pair.
      if (i + 1 < rows.size() && rows[i + 1].row == rows[i].row + 1 && is_barcode_row(rows[i + 1])) bottom = &rows[++i];
    }
    Group g = MakeGroup(wb, ws, top, bottom);
    if (!g.blocks.empty()) groups.push_back(std::move(g));
  }

  // Columns as wide as their widest block across the sheet, so that the
  // pairs line up as a table; wrapped into lines as wide as the page.
  std::map<int32_t, double> widths;
  // A missing map entry starts at 0, so the first block of a column sets its width.
  for (const Group& g : groups) {
    for (const Block& b : g.blocks) widths[b.column] = std::max(widths[b.column], b.width);
  }
  struct Place {
    size_t line;
    double x;
  };
  std::map<int32_t, Place> places;
  size_t line_count = 0;
  double x = 0;
  for (const auto& [column, width] : widths) {
    if (line_count == 0 || x + width > page_width_) {
      ++line_count;
      x = 0;
    }
    places[column] = {line_count - 1, x};
    x += width + Mm(kBlockGapMm);
  }

  QFontMetricsF label_fm(label_font_, &writer_);
  // The same for each line of a group that has a barcode row, even if its blocks there hold only
  // text, so that neighbouring lines keep an even height.
  const double bottom_height = Mm(kBarHeightMm) + Mm(kUnderGapMm) + label_fm.height();
  const double first_y = Mm(kTitleHeightMm);
  // Starts with one page, so a sheet without any groups still gets a page with its title.
  std::vector<std::vector<Item>> pages(1);
  double y = first_y;

  for (const Group& g : groups) {
    // The group's blocks per line, and the height of each line's texts.
    std::vector<std::vector<const Block*>> lines(line_count);
    // The pointers refer to the blocks inside groups, which must stay unchanged until the items
    // are made.
    for (const Block& b : g.blocks) lines[places[b.column].line].push_back(&b);
    // A line without blocks would still take up height. After this the index no longer matches
    // Place::line, so only the x of a place may be used below.
    std::erase_if(lines, [](const auto& l) { return l.empty(); });
    std::vector<double> top_heights, heights;
    double total = 0;
    for (const auto& line : lines) {
      double top_h = 0;
      for (const Block* b : line) top_h = std::max(top_h, b->top_height);
      top_heights.push_back(top_h);
      heights.push_back(top_h + (g.has_bottom ? bottom_height + (g.has_top ? Mm(kUnderGapMm) : 0) : 0));
      total += heights.back() + (heights.size() > 1 ? Mm(kLineGapMm) : 0);
    }
    // Keep a pair on one page when it fits one.
    if (y > first_y && y + total > page_height_ && total <= page_height_ - first_y) {
      pages.emplace_back();
      y = first_y;
    }
    for (size_t l = 0; l < lines.size(); ++l) {
      // A line that is too tall even for a fresh page is still placed there, since y equals
      // first_y and no further break is made.
      if (y > first_y && y + heights[l] > page_height_) {
        pages.emplace_back();
        y = first_y;
      }
      const double top_h = top_heights[l];
      const double bars_y = y + (g.has_top ? top_h + Mm(kUnderGapMm) : 0);
      // Taken only after a possible page break, because emplace_back may move the pages and leave
      // an earlier reference dangling.
      auto& items = pages.back();
      for (const Block* b : lines[l]) {
        const double bx = places[b->column].x;
        const double bw = widths[b->column];
        if (!b->top.isEmpty()) {
          items.push_back(Item::Text(Item::Kind::kText, QRectF(bx, y, bw, top_h), b->top, &text_font_,
                                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere));
        }
        switch (b->bottom) {
          case Block::Bottom::kBars: {
            // Includes both quiet zones, so centring the rectangle in its column keeps that white
            // space free on each side of the bars.
            double w = b->narrow * (b->code.modules + 2 * kQuietModules);
            items.push_back(Item::Bars(QRectF(bx + (bw - w) / 2, bars_y, w, Mm(kBarHeightMm)), b->code, b->narrow));
            items.push_back(Item::Text(Item::Kind::kText,
                                       QRectF(bx, bars_y + Mm(kBarHeightMm) + Mm(kUnderGapMm), bw, label_fm.height()),
                                       b->label, &label_font_, Qt::AlignHCenter | Qt::AlignTop));
            break;
          }
          case Block::Bottom::kBox: {
            double w = std::min(bw, b->width);
            items.push_back(Item::Text(Item::Kind::kBox, QRectF(bx + (bw - w) / 2, bars_y, w, Mm(kBarHeightMm)),
                                       b->label, &label_font_, Qt::AlignCenter | Qt::TextWrapAnywhere));
            break;
          }
          case Block::Bottom::kText:
            items.push_back(Item::Text(Item::Kind::kText, QRectF(bx, bars_y, bw, Mm(kBarHeightMm)), b->label,
                                       &label_font_, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWrapAnywhere));
            break;
          case Block::Bottom::kNone:
            break;
        }
      }
      y += heights[l] + Mm(kLineGapMm);
    }
    // The last line has already added its 2 mm gap, so 1.5 mm more makes the 3.5 mm between
    // groups.
    y += Mm(kGroupGapMm) - Mm(kLineGapMm);
  }
  return pages;
}

void SheetPainter::Paint(QPainter& p, const std::string& title, const std::vector<std::vector<Item>>& pages,
                         bool first_sheet) {
  for (size_t n = 0; n < pages.size(); ++n) {
    // The writer opens with a page of its own. Asking for one before the very first would leave a
    // blank page at the front.
    if (!(first_sheet && n == 0)) writer_.newPage();
    p.setPen(Qt::black);
    p.setFont(title_font_);
    p.drawText(QRectF(0, 0, page_width_, Mm(kTitleHeightMm)), Qt::AlignLeft | Qt::AlignTop, Q(title));
    if (pages.size() > 1) {
      p.setFont(label_font_);
      p.drawText(QRectF(0, 0, page_width_, Mm(kTitleHeightMm)), Qt::AlignRight | Qt::AlignTop,
                 QString("%1/%2").arg(n + 1).arg(pages.size()));
    }
    for (const Item& it : pages[n]) {
      switch (it.kind) {
        case Item::Kind::kText:
          p.setFont(*it.font);
          p.drawText(it.rect, it.flags, it.text);
          break;
        case Item::Kind::kBars: {
          // Skips the left quiet zone; the right one is simply what remains of the rectangle after
          // the last bar.
          double x = it.rect.left() + kQuietModules * it.narrow;
          for (size_t i = 0; i < it.code.runs.size(); ++i) {
            double w = it.code.runs[i] * it.narrow;
            // Filled without an outline, since a pen's stroke would widen the bars and spoil the
            // ratio to the spaces.
            if (i % 2 == 0) p.fillRect(QRectF(x, it.rect.top(), w, it.rect.height()), Qt::black);
            x += w;
          }
          break;
        }
        case Item::Kind::kBox:
          p.setPen(QPen(Qt::black, Mm(0.3)));
          p.drawRect(it.rect);
          p.setFont(*it.font);
          p.drawText(it.rect.adjusted(Mm(kBoxPadMm), 0, -Mm(kBoxPadMm), 0), it.flags, it.text);
          break;
      }
    }
  }
}

// A QGuiApplication for the call when the process has none (batch mode):
// on the "offscreen" platform, so no window system is needed, and quiet.
class GuiForCall {
 public:
  GuiForCall() {
    // An application that already runs is used as it is. app_ then stays null, which tells the
    // destructor to leave the application and the message handler alone.
    if (QCoreApplication::instance()) return;
    argc_ = 3;
    static char name[] = "wolist", platform[] = "-platform", offscreen[] = "offscreen";
    argv_[0] = name;
    argv_[1] = platform;
    argv_[2] = offscreen;
    argv_[3] = nullptr;
    // Installed before the application is made, so that messages from its start are dropped too.
    // The handler is shared by the whole process, hence the restoring in the destructor.
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  ~GuiForCall() {
    if (!app_) return;
    // The application goes first, while the silent handler is still in place, so its shutdown is
    // quiet as well.
    app_.reset();
    qInstallMessageHandler(previous_);
  }
  // False when the process runs a plain QCoreApplication: a second application object cannot be
  // made beside it, and fonts need the graphical one.
  bool usable() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

 private:
  // QGuiApplication keeps a reference to argc and uses argv for as long as it lives. Both are
  // therefore members, declared ahead of app_, and the strings are static.
  int argc_ = 0;
  char* argv_[4] = {};
  QtMessageHandler previous_ = nullptr;
  std::unique_ptr<QGuiApplication> app_;
};

}  // namespace

PdfResult WriteBarcodePdf(const xl::Workbook& dd, const std::string& pdf_path, const xl::Regional& regional) {
  PdfResult result;
  try {
    // Declared before everything that uses fonts or painting, so that it is destroyed after them.
    GuiForCall gui;
    if (!gui.usable()) {
      result.warnings.push_back(pdf_path + " was not written: drawing needs a graphical application object");
      return result;
    }
    // Lives outside the inner block because the buffer writes into it, and it is read only after
    // the painter, writer and buffer are gone.
    QByteArray bytes;
    {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      QPdfWriter writer(&buffer);
      writer.setResolution(kResolution);
      writer.setTitle("DD");
      writer.setCreator("wolist");
      writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
      QPainter painter;
      if (!painter.begin(&writer)) {
        result.warnings.push_back(pdf_path + " was not written: the PDF writer cannot draw");
        return result;
      }
      SheetPainter sheets(writer, pdf_path, regional, result.warnings);
      const auto& all = dd.sheets();
      size_t count = std::min<size_t>(all.size(), kSheetsDrawn);
      for (size_t i = 0; i < count; ++i) {
        // Layout runs to its end before Paint draws the sheet, since the "n/m" mark needs the
        // final number of pages.
        sheets.Paint(painter, all[i]->name(), sheets.Layout(dd, *all[i]), i == 0);
      }
      // Ending the painter completes the document; before that the bytes are not a full PDF.
      painter.end();
    }
    xl::WriteFileAtomic(pdf_path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // Reached only when the write has returned, so an exception from any step above leaves it
    // false.
    result.written = true;
  } catch (const xl::FileError& e) {
    result.warnings.push_back(e.what());  // names the file and the system's reason
  } catch (const std::exception& e) {
    result.warnings.push_back(pdf_path + " was not written: " + e.what());
  } catch (...) {
    result.warnings.push_back(pdf_path + " was not written: an unknown failure");
  }
  return result;
}

}  // namespace wolist
