#include "spreadsheet/formats/ooxml/xlsx_reader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/formats/errors.h"
#include "spreadsheet/formats/ooxml/relationships.h"
#include "spreadsheet/formats/package/part_pipeline.h"
#include "spreadsheet/formats/package/part_source.h"
#include "spreadsheet/formats/package/zip_package.h"
#include "spreadsheet/formats/parse.h"
#include "spreadsheet/formats/workbook_builder.h"
#include "spreadsheet/formats/xml/xml_attributes.h"
#include "spreadsheet/formats/xml/xml_reader.h"

namespace wolist::xl {
namespace {

using Event = XmlReader::Event;

// ---------------------------------------------------------------------------
// Walking a part. Elements and attributes are matched by local name, so that
// prefixed writers and the Strict namespaces read like the usual ones.

// Moves to the root element's start (an empty document is malformed XML,
// which the reader reports).
void ToRoot(XmlReader& x) {
  while (x.Next() != Event::kDone)
    if (x.event() == Event::kStart) return;
  x.Fail("the document has no root element");
}

// After an element's kStart: calls `child()` at the kStart of each element
// inside it, then stops at its kEnd. `child` either reads the element to its
// kEnd or leaves it, which is then skipped.
template <class F>
void ForChildren(XmlReader& x, F&& child) {
  int depth = x.depth();
  while (x.Next() != Event::kDone) {
    if (x.event() == Event::kStart) {
      child();
      if (x.event() == Event::kStart) x.Skip();
    } else if (x.event() == Event::kEnd && x.depth() == depth) {
      return;
    }
  }
  x.Fail("the document ends inside an element");
}

bool IsTrue(std::optional<std::string_view> v, bool absent = false) {
  if (!v) return absent;
  return *v == "1" || *v == "true" || *v == "on";
}

int64_t IntAttr(const XmlReader& x, std::string_view name, int64_t absent) {
  int64_t v;
  std::optional<std::string_view> a = x.Attr(name);
  return a && ParseInt(*a, &v) ? v : absent;
}

double DoubleAttr(const XmlReader& x, std::string_view name, double absent) {
  double v;
  std::optional<std::string_view> a = x.Attr(name);
  return a && ParseDouble(*a, &v) ? v : absent;
}

// The first element of each name among a parent's children counts (as a
// schema that allows one would have it); `Once` tells whether this is it.
class Seen {
 public:
  bool Once(std::string_view name) {
    for (std::string_view n : names_)
      if (n == name) return false;
    names_.push_back(name);
    return true;
  }

 private:
  std::vector<std::string_view> names_;  // literals of the caller
};

// ---------------------------------------------------------------------------
// Strings

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-16 code unit of an escape "_xHHHH_" at s[i], or -1.
int EscapeAt(std::string_view s, size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    char c = s[k];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Excel writes characters that XML cannot hold (control characters) as
// "_xHHHH_" (a UTF-16 code unit in hex) and a literal "_x" as "_x005F_x".
// The text with its escapes decoded: `s` itself when it has none, else
// the decoding in `scratch`.
std::string_view DecodeEscapes(std::string_view s, std::string* scratch) {
  if (s.find("_x") == std::string_view::npos) return s;
  std::string& out = *scratch;
  out.clear();
  for (size_t i = 0; i < s.size();) {
    int u = EscapeAt(s, i);
    if (u < 0) {
      out.push_back(s[i++]);
      continue;
    }
    i += 7;
    uint32_t cp = static_cast<uint32_t>(u);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      int low = EscapeAt(s, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
        i += 7;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(cp, &out);
  }
  return out;
}

// A string item's text (<si>, <is>), escapes not yet decoded, from the
// events a handler gets inside the item, by their level below it (1: the
// item's children): its <t>, or its rich-text runs' first <t> joined;
// phonetic runs (<rPh>) are a reading aid, not part of the text.
class StringItemText {
 public:
  void Start(std::string_view name, int level) {
    if (level == 1) {
      child_ = name == "t" ? Role::kText : name == "r" ? Role::kRun : Role::kOther;
      run_has_text_ = false;
    } else if (level == 2) {
      grandchild_ = child_ == Role::kRun && name == "t" && !run_has_text_ ? Role::kText : Role::kOther;
      if (grandchild_ == Role::kText) run_has_text_ = true;
    }
  }
  // Whether a text at `level` is part of the item's.
  bool Wants(int level) const {
    return level == 1 ? child_ == Role::kText : level == 2 && child_ == Role::kRun && grandchild_ == Role::kText;
  }

 private:
  enum class Role : uint8_t { kOther, kText, kRun };
  Role child_ = Role::kOther, grandchild_ = Role::kOther;
  bool run_has_text_ = false;
};

// Appends a piece of a text, within the bound of one text.
void AppendText(const XmlReader& x, std::string_view text, std::string* out) {
  if (out->size() + text.size() > kMaxXmlText)
    x.Fail("a text is longer than " + std::to_string(kMaxXmlText >> 20) + " MB");
  out->append(text);
}

// The shared strings, each once, as values that the cells share; the
// items come straight from the parser (a large table is a hot loop).
class SharedStringsReader : public XmlHandler {
 public:
  explicit SharedStringsReader(XmlReader& x) : x_(x) {}

  std::vector<Value> Read() {
    base_ = x_.depth();
    x_.ReadElement(*this);
    strings_.shrink_to_fit();
    return std::move(strings_);
  }

 private:
  void Start(std::string_view name, const std::vector<XmlAttribute>&, int depth) override {
    int level = depth - base_;
    if (level == 1) {
      in_item_ = name == "si";
      text_.clear();
    } else if (in_item_) {
      item_.Start(name, level - 1);
    }
  }
  void End(int depth) override {
    if (depth - base_ == 1 && in_item_) {
      strings_.push_back(Value::Text(DecodeEscapes(text_, &scratch_)));
      in_item_ = false;
    }
  }
  void Text(std::string_view text, int depth) override {
    if (in_item_ && item_.Wants(depth - base_ - 1)) AppendText(x_, text, &text_);
  }

  XmlReader& x_;
  int base_ = 0;  // the depth of <sst>
  bool in_item_ = false;
  StringItemText item_;
  std::string text_, scratch_;
  std::vector<Value> strings_;
};

std::vector<Value> ReadSharedStrings(ZipPackage& pkg, const std::string& name) {
  if (name.empty() || !pkg.Has(name)) return {};
  PartXml part(pkg, name);
  XmlReader& x = part.reader();
  ToRoot(x);
  return SharedStringsReader(x).Read();
}

// ---------------------------------------------------------------------------
// Styles

struct CellFormats {
  std::vector<uint32_t> style;  // cellXfs index -> workbook style
  std::vector<bool> is_date;    // cellXfs index -> number format shows a date
};

uint8_t UnderlineCode(std::string_view v) {
  if (v == "double") return 2;
  if (v == "singleAccounting") return 0x21;
  if (v == "doubleAccounting") return 0x22;
  if (v == "none") return 0;
  return 1;
}

// After a <font>'s kStart: the font, up to its kEnd.
Font ReadFont(XmlReader& x) {
  Font font;
  Seen seen;
  ForChildren(x, [&] {
    std::string_view name = x.name();
    auto first = [&](std::string_view n) { return name == n && seen.Once(n); };
    if (first("name")) {
      font.name = x.Attr("val").value_or("");
    } else if (first("sz")) {
      font.height = static_cast<uint16_t>(std::clamp(std::lround(DoubleAttr(x, "val", 10) * 20), 20L, 8191L));
    } else if (first("b")) {
      font.weight = IsTrue(x.Attr("val"), true) ? 700 : 400;
    } else if (first("i")) {
      font.italic = IsTrue(x.Attr("val"), true);
    } else if (first("strike")) {
      font.strikeout = IsTrue(x.Attr("val"), true);
    } else if (first("u")) {
      font.underline = UnderlineCode(x.Attr("val").value_or(""));
    } else if (first("color")) {
      int64_t indexed = IntAttr(x, "indexed", -1);
      if (indexed >= 0 && indexed < 0x7FFF) font.color = static_cast<uint16_t>(indexed);
    } else if (first("family")) {
      font.family = static_cast<uint8_t>(IntAttr(x, "val", 0));
    } else if (first("charset")) {
      font.charset = static_cast<uint8_t>(IntAttr(x, "val", 0));
    }
  });
  return font;
}

// The style of a font and number format. A workbook holds at most
// kMaxStyles of them; past that a cell keeps its number format (and so
// whether it shows a date) with the default font.
uint32_t StyleOf(WorkbookBuilder& builder, uint32_t font, std::string_view format) {
  if (builder.workbook().styles.size() < kMaxStyles) return builder.StyleForFormat(format, font);
  try {
    return builder.StyleForFormat(format, font);
  } catch (const std::length_error&) {
    return builder.StyleForFormat(format, 0);
  }
}

// The cell formats (cellXfs) with their fonts and number formats; the
// file's first font becomes the workbook's default font, so that
// unformatted cells keep style 0.
CellFormats ReadStyles(ZipPackage& pkg, const std::string& name, WorkbookBuilder& builder) {
  CellFormats formats;
  if (!name.empty() && pkg.Has(name)) {
    PartXml part(pkg, name);
    XmlReader& x = part.reader();
    ToRoot(x);
    std::unordered_map<int64_t, std::string> custom;
    std::vector<uint32_t> fonts;  // the file's font index -> workbook font
    struct Xf {
      int64_t font, format;
    };
    std::vector<Xf> xfs;
    Seen seen;
    ForChildren(x, [&] {
      std::string_view element = x.name();
      if (element == "numFmts" && seen.Once("numFmts")) {
        ForChildren(x, [&] {
          if (x.name() == "numFmt") custom[IntAttr(x, "numFmtId", -1)] = x.Attr("formatCode").value_or("");
        });
      } else if (element == "fonts" && seen.Once("fonts")) {
        ForChildren(x, [&] {
          if (x.name() != "font") return;
          Font font = ReadFont(x);
          if (fonts.empty()) builder.SetDefaultFont(font);
          fonts.push_back(builder.InternFont(font));
        });
      } else if (element == "cellXfs" && seen.Once("cellXfs")) {
        ForChildren(x, [&] {
          if (x.name() == "xf") xfs.push_back(Xf{IntAttr(x, "fontId", 0), IntAttr(x, "numFmtId", 0)});
        });
      }
    });
    // Resolved once the whole part is read: the parts of a style sheet
    // may come in any order.
    formats.style.reserve(xfs.size());
    formats.is_date.reserve(xfs.size());
    for (const Xf& xf : xfs) {
      uint32_t font = xf.font >= 0 && static_cast<size_t>(xf.font) < fonts.size() ? fonts[xf.font] : 0;
      std::string_view format = "General";
      if (auto it = custom.find(xf.format); it != custom.end()) {
        format = it->second;
      } else if (xf.format >= 0 && xf.format < 1000) {
        std::string_view builtin = BuiltinNumberFormat(static_cast<int>(xf.format));
        if (!builtin.empty()) format = builtin;
      }
      formats.is_date.push_back(IsDateFormat(format));
      formats.style.push_back(StyleOf(builder, font, format));
    }
  }
  if (formats.style.empty()) {
    formats.style.push_back(0);
    formats.is_date.push_back(false);
  }
  return formats;
}

// ---------------------------------------------------------------------------
// Worksheets

// "B12" -> (12, 2); "B" alone or "12" alone fill only what they name.
// Returns false when the text is no reference.
bool ParseCellRef(std::string_view ref, int64_t* row, int64_t* col) {
  size_t i = 0;
  int64_t c = 0;
  while (i < ref.size() && i < 8) {
    char ch = ref[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    c = c * 26 + (ch - 'A' + 1);
    ++i;
  }
  int64_t r = 0;
  size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 12) {
    r = r * 10 + (ref[i] - '0');
    ++i, ++digits;
  }
  if (i != ref.size() || (c == 0 && digits == 0)) return false;
  *row = digits ? r : 0;
  *col = c;
  return true;
}

bool InGrid(int64_t row, int64_t col) { return row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxColumns; }

// The first range of a selection ("B2:C5 E1"); whole rows or columns fill
// the other dimension.
bool ParseRange(std::string_view sqref, CellRange* out) {
  size_t space = sqref.find(' ');
  if (space != std::string_view::npos) sqref = sqref.substr(0, space);
  size_t colon = sqref.find(':');
  std::string_view a = sqref.substr(0, colon), b = colon == std::string_view::npos ? a : sqref.substr(colon + 1);
  int64_t r1, c1, r2, c2;
  if (!ParseCellRef(a, &r1, &c1) || !ParseCellRef(b, &r2, &c2)) return false;
  if (c1 == 0 && c2 == 0) c1 = 1, c2 = kMaxColumns;
  if (r1 == 0 && r2 == 0) r1 = 1, r2 = kMaxRows;
  if (!InGrid(r1, c1) || !InGrid(r2, c2)) return false;
  *out = CellRange{static_cast<int32_t>(std::min(r1, r2)), static_cast<int32_t>(std::min(c1, c2)),
                   static_cast<int32_t>(std::max(r1, r2)), static_cast<int32_t>(std::max(c1, c2))};
  return true;
}

// ---------------------------------------------------------------------------
// Cells between the threads. A worker thread parses a sheet into records; the
// reading thread makes the values and puts them into the builder (a text's
// value is made, and a shared string's shared, on that thread alone: values
// are not to be shared between threads). A record is its kind, then
//   kRow: the row (int32) of the cells that follow;
//   a cell: its column (uint16) unless kNextColumn says it follows the last
//   one, its style (uint16) unless kSameStyle says it is the last one's,
//   then by kind a double (kNumber, kNumberDate, kDate), an int32 (kInt,
//   kIntDate: a number that is one), a byte (kBoolean, kError), a shared
//   string's index (uint32), or a length (uint32) and the bytes of a text
//   (kText, and kBadShared: the text that names no shared string).
// Records are a third of the size of the cells' XML; a sheet parsed ahead
// of the one being built waits in them.
enum class Rec : uint8_t {
  kRow, kEmpty, kNumber, kNumberDate, kInt, kIntDate, kDate, kBoolean, kError, kShared, kBadShared, kText
};
constexpr uint8_t kRecKind = 0x0F, kNextColumn = 0x10, kSameStyle = 0x20;

constexpr size_t kChunkBytes = 256 * 1024;

[[noreturn]] void CellFail(const std::string& sheet, int64_t row, int64_t col, const std::string& what) {
  std::string where = InGrid(row, col) ? "cell " + CellReference(static_cast<int32_t>(row), static_cast<int32_t>(col))
                                       : "a cell";
  Fail("sheet " + Quoted(sheet) + ", " + where + ": " + what);
}

// The worker's side: records into chunks, handed to the pipeline.
class CellWriter {
 public:
  explicit CellWriter(PartPipeline::Output& out) : out_(out) { chunk_.reserve(kChunkBytes + 64); }

  void Cell(int32_t row, int32_t col, uint32_t style, Rec kind) {
    if (row != row_) {
      Raw(Rec::kRow);
      Raw(row);
      row_ = row;
      col_ = 0;
    }
    uint8_t head = static_cast<uint8_t>(kind) | (col == col_ + 1 ? kNextColumn : 0) | (style == style_ ? kSameStyle : 0);
    Raw(head);
    if (!(head & kNextColumn)) Raw(static_cast<uint16_t>(col));
    if (!(head & kSameStyle)) Raw(static_cast<uint16_t>(style));
    col_ = col;
    style_ = style;
  }
  // A number: as an int32 when it is one.
  void Number(int32_t row, int32_t col, uint32_t style, double d, bool is_date) {
    if (d >= INT32_MIN && d <= INT32_MAX && d == static_cast<int32_t>(d) && !(d == 0 && std::signbit(d))) {
      Cell(row, col, style, is_date ? Rec::kIntDate : Rec::kInt);
      Raw(static_cast<int32_t>(d));
    } else {
      Cell(row, col, style, is_date ? Rec::kNumberDate : Rec::kNumber);
      Raw(d);
    }
  }
  template <class T>
  void Raw(T v) {
    chunk_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void Text(std::string_view text) {
    Raw(static_cast<uint32_t>(text.size()));
    chunk_.append(text);
  }
  // After each cell: a full chunk goes to the reader.
  void EndCell() {
    if (chunk_.size() >= kChunkBytes) Flush();
  }
  void Flush() {
    if (chunk_.empty()) return;
    out_.Push(std::move(chunk_));
    chunk_ = std::string();
    chunk_.reserve(kChunkBytes + 64);
  }

 private:
  PartPipeline::Output& out_;
  std::string chunk_;
  int32_t row_ = 0, col_ = 0;
  uint32_t style_ = 0;
};

// The reader's side: the records of a chunk into the sheet being built.
class CellPutter {
 public:
  CellPutter(WorkbookBuilder& builder, const std::vector<Value>& shared) : builder_(builder), shared_(shared) {}

  void Put(std::string_view chunk) {
    const char* p = chunk.data();
    const char* end = p + chunk.size();
    auto take = [&](auto* v) {
      std::memcpy(v, p, sizeof *v);
      p += sizeof *v;
    };
    auto text = [&] {
      uint32_t n;
      take(&n);
      std::string_view t(p, n);
      p += n;
      return t;
    };
    while (p < end) {
      uint8_t head;
      take(&head);
      auto kind = static_cast<Rec>(head & kRecKind);
      if (kind == Rec::kRow) {
        take(&row_);
        col_ = 0;
        continue;
      }
      if (head & kNextColumn) {
        ++col_;
      } else {
        take(&col_);
      }
      if (!(head & kSameStyle)) take(&style_);
      int32_t col = col_;
      Value value;
      switch (kind) {
        case Rec::kInt:
        case Rec::kIntDate: {
          int32_t n;
          take(&n);
          value = builder_.NumberOrDate(n, kind == Rec::kIntDate);
          break;
        }
        case Rec::kNumber:
        case Rec::kNumberDate:
        case Rec::kDate: {
          double d;
          take(&d);
          value = kind == Rec::kDate ? Value::Date(d) : builder_.NumberOrDate(d, kind == Rec::kNumberDate);
          break;
        }
        case Rec::kBoolean:
        case Rec::kError: {
          uint8_t b;
          take(&b);
          value = kind == Rec::kBoolean ? Value::Boolean(b != 0) : Value::Error(b);
          break;
        }
        case Rec::kShared: {
          uint32_t index;
          take(&index);
          if (index >= shared_.size()) NoSharedString(col, std::to_string(index));
          value = shared_[index];
          break;
        }
        case Rec::kBadShared:
          NoSharedString(col, text());
          break;
        case Rec::kText:
          value = Value::Text(text());
          break;
        default:
          break;
      }
      builder_.Put(row_, col, std::move(value), style_);
    }
  }

 private:
  [[noreturn]] void NoSharedString(int32_t col, std::string_view text) const {
    CellFail(builder_.sheet().name(), row_, col,
             "shared string " + Quoted(text) + " does not exist (the table has " + std::to_string(shared_.size()) +
                 ")");
  }

  WorkbookBuilder& builder_;
  const std::vector<Value>& shared_;
  int32_t row_ = 0;
  uint16_t col_ = 0, style_ = 0;
};

// What a sheet's records need of the workbook.
struct SheetContext {
  const CellFormats* formats;
};

// One worksheet part, from its root's kStart to its end, on a worker
// thread: the cells as records, the sheet's view and page setup into
// `props` (a sheet of its own, whose settings the reader copies).
class SheetReader : public XmlHandler {
 public:
  SheetReader(const SheetContext& ctx, const std::string& name, XmlReader& x, CellWriter& out, Worksheet& props)
      : ctx_(ctx), name_(name), x_(x), out_(out), ws_(props) {}

  void Read() {
    ForChildren(x_, [&] {
      std::string_view name = x_.name();
      if (name == "sheetData") ReadRows();
      else if (name == "sheetPr") ReadSheetProperties();
      else if (name == "sheetViews") ReadViews();
      else if (name == "sheetFormatPr") ReadFormat();
      else if (name == "cols") ReadColumns();
      else if (name == "pageMargins") ReadMargins();
      else if (name == "pageSetup") ReadPageSetup();
    });
    if (fit_to_page_) ws_.page_setup.zoom = std::nullopt;
    out_.Flush();
  }

 private:
  enum class Type : uint8_t { kNumber, kShared, kInline, kFormulaText, kBoolean, kError, kDate, kUnknown };

  static Type TypeOf(std::string_view t) {
    if (t.empty() || t == "n") return Type::kNumber;
    if (t == "s") return Type::kShared;
    if (t == "inlineStr") return Type::kInline;
    if (t == "str") return Type::kFormulaText;
    if (t == "b") return Type::kBoolean;
    if (t == "e") return Type::kError;
    if (t == "d") return Type::kDate;
    return Type::kUnknown;
  }

  [[noreturn]] void Fail(const std::string& what) const { xl::Fail("sheet " + Quoted(name_) + ": " + what); }

  // Rows in file order; a row or cell without a reference takes the place
  // after the one before it. The cells are the hot loop: the parser hands
  // the events inside <sheetData> to Start, End and Text below, which keep
  // what each open element is by its level under <sheetData>.
  void ReadRows() {
    base_ = x_.depth();
    x_.ReadElement(*this);
  }

  // What an open element is to the rows: a row, a cell, a cell's value, its
  // inline string (whose inside `item_` follows), or something else
  // (skipped with everything inside).
  enum class Role : uint8_t { kOther, kRow, kCell, kValue, kInline };
  static constexpr int kLevels = 3;  // row, c, v or is below <sheetData>

  void Start(std::string_view name, const std::vector<XmlAttribute>& attributes, int depth) override {
    int level = depth - base_;
    if (level > kLevels) {
      if (roles_[kLevels] == Role::kInline) item_.Start(name, level - kLevels);
      return;
    }
    Role parent = level == 1 ? Role::kOther : roles_[level - 1];
    Role role = Role::kOther;
    if (level == 1) {
      if (name == "row") {
        role = Role::kRow;
        StartRow(attributes);
      }
    } else if (parent == Role::kRow) {
      if (name == "c") {
        role = Role::kCell;
        StartCell(attributes);
      }
    } else if (parent == Role::kCell) {
      if (name == "v") {
        role = Role::kValue;
        has_v_ = true;
        v_.clear();
      } else if (name == "is") {
        role = Role::kInline;
        has_is_ = true;
        is_.clear();
      }
    }
    roles_[level] = role;
  }

  void End(int depth) override {
    if (depth - base_ == 2 && roles_[2] == Role::kCell) EndCell();
  }

  void Text(std::string_view text, int depth) override {
    int level = depth - base_;
    if (level == kLevels && roles_[kLevels] == Role::kValue)
      AppendText(x_, text, &v_);
    else if (level > kLevels && roles_[kLevels] == Role::kInline && item_.Wants(level - kLevels))
      AppendText(x_, text, &is_);
  }

  void StartRow(const std::vector<XmlAttribute>& attributes) {
    if (std::optional<std::string_view> r = FindAttribute(attributes, "r")) {
      if (!ParseInt(*r, &row_) || row_ < 1 || row_ > kMaxRows)
        Fail("row number " + Quoted(*r) + " is out of range (1 to " + std::to_string(kMaxRows) + ")");
    } else if (++row_ > kMaxRows) {
      Fail("sheet " + Quoted(name_) + " has more than " + std::to_string(kMaxRows) + " rows");
    }
    col_ = 0;
  }

  // A <c>'s start: its place, style and type.
  void StartCell(const std::vector<XmlAttribute>& attributes) {
    cell_row_ = row_;
    xf_ = 0;
    styled_ = false;
    type_ = Type::kNumber;
    has_v_ = has_is_ = false;
    bool has_ref = false;
    for (const XmlAttribute& a : attributes) {
      if (a.name == "r") {
        has_ref = true;
        int64_t ref_row;
        if (!ParseCellRef(a.value, &ref_row, &col_) || col_ == 0) Fail(Quoted(a.value) + " is not a cell reference");
        if (ref_row != 0) cell_row_ = ref_row;
        if (!InGrid(cell_row_, col_))
          Fail("cell reference " + Quoted(a.value) + " is out of range (the grid ends at XFD" +
               std::to_string(kMaxRows) + ")");
      } else if (a.name == "s") {
        styled_ = true;
        int64_t v;
        if (ParseInt(a.value, &v) && v >= 0 && static_cast<size_t>(v) < ctx_.formats->style.size())
          xf_ = static_cast<size_t>(v);
      } else if (a.name == "t") {
        type_ = TypeOf(a.value);
        if (type_ == Type::kUnknown) unknown_type_ = a.value;
      }
    }
    if (!has_ref && ++col_ > kMaxColumns)
      CellFail(name_, row_, kMaxColumns, "the row has more than " + std::to_string(kMaxColumns) + " cells");
  }

  // A <c>'s end: the cell as a record.
  void EndCell() {
    auto row = static_cast<int32_t>(cell_row_);
    auto col = static_cast<int32_t>(col_);
    uint32_t style = ctx_.formats->style[xf_];
    if (type_ == Type::kInline && (has_is_ || has_v_)) {
      out_.Cell(row, col, style, Rec::kText);
      out_.Text(DecodeEscapes(has_is_ ? is_ : v_, &scratch_));
    } else if (has_v_ && !v_.empty() && type_ != Type::kInline) {
      switch (type_) {
        case Type::kNumber: {
          double d;
          if (!ParseDouble(v_, &d)) CellFail(name_, row, col, Quoted(v_) + " is not a number");
          out_.Number(row, col, style, d, ctx_.formats->is_date[xf_]);
          break;
        }
        case Type::kShared: {
          int64_t index;
          if (ParseInt(v_, &index) && index >= 0 && index < int64_t{UINT32_MAX}) {
            out_.Cell(row, col, style, Rec::kShared);
            out_.Raw(static_cast<uint32_t>(index));
          } else {
            out_.Cell(row, col, style, Rec::kBadShared);
            out_.Text(v_);
          }
          break;
        }
        case Type::kFormulaText:
          out_.Cell(row, col, style, Rec::kText);
          out_.Text(DecodeEscapes(v_, &scratch_));
          break;
        case Type::kBoolean:
          out_.Cell(row, col, style, Rec::kBoolean);
          out_.Raw(static_cast<uint8_t>(v_ == "1" || v_ == "true" || v_ == "TRUE"));
          break;
        case Type::kError: {
          uint8_t code;
          out_.Cell(row, col, style, Rec::kError);
          out_.Raw(ErrorFromText(v_, &code) ? code : static_cast<uint8_t>(ErrorCode::kValue));
          break;
        }
        case Type::kDate: {
          std::optional<double> serial = IsoDateSerial(v_);
          if (!serial) CellFail(name_, row, col, Quoted(v_) + " is not an ISO 8601 date");
          out_.Cell(row, col, style, Rec::kDate);
          out_.Raw(*serial);
          break;
        }
        default:
          CellFail(name_, row, col, "unknown cell type " + Quoted(unknown_type_));
      }
    } else if (has_v_ && type_ == Type::kFormulaText) {
      out_.Cell(row, col, style, Rec::kText);  // a formula whose result is the empty text
      out_.Text("");
    } else if (styled_) {
      out_.Cell(row, col, style, Rec::kEmpty);  // a blank cell is kept when it carries a format of its own
    } else {
      return;
    }
    out_.EndCell();
  }
  void ReadSheetProperties() {
    bool first = true;
    ForChildren(x_, [&] {
      if (first && x_.name() == "pageSetUpPr") {
        first = false;
        fit_to_page_ = IsTrue(x_.Attr("fitToPage"));
      }
    });
  }

  // The first view: its tab selection and the selection of its active pane
  // (of the first selection when none is the active pane's).
  void ReadViews() {
    bool first_view = true;
    ForChildren(x_, [&] {
      if (!first_view || x_.name() != "sheetView") return;
      first_view = false;
      ws_.tab_selected = IsTrue(x_.Attr("tabSelected"));
      struct Selection {
        std::string pane, sqref, active_cell;
        bool has_sqref = false, has_active_cell = false;
      };
      // The first selection of each pane, up to the four panes a view has
      // and one more.
      std::vector<Selection> selections;
      std::optional<std::string> active_pane;
      ForChildren(x_, [&] {
        std::string_view name = x_.name();
        if (name == "pane" && !active_pane) {
          active_pane = std::string(x_.Attr("activePane").value_or("topLeft"));
        } else if (name == "selection" && selections.size() < 5) {
          std::string_view pane = x_.Attr("pane").value_or("topLeft");
          for (const Selection& s : selections)
            if (s.pane == pane) return;
          Selection s{std::string(pane), std::string(x_.Attr("sqref").value_or("")),
                      std::string(x_.Attr("activeCell").value_or(""))};
          s.has_sqref = x_.Attr("sqref").has_value();
          s.has_active_cell = x_.Attr("activeCell").has_value();
          selections.push_back(std::move(s));
        }
      });
      if (selections.empty()) return;
      const Selection* chosen = &selections[0];
      std::string_view wanted = active_pane ? std::string_view(*active_pane) : "topLeft";
      for (const Selection& s : selections)
        if (s.pane == wanted) chosen = &s;
      CellRange range;
      if (chosen->has_sqref && ParseRange(chosen->sqref, &range))
        ws_.selection = range;
      else if (chosen->has_active_cell && ParseRange(chosen->active_cell, &range))
        ws_.selection = range;
    });
  }

  void ReadFormat() {
    int64_t base = IntAttr(x_, "baseColWidth", 8);
    if (base >= 0 && base <= 255) ws_.default_column_width = static_cast<uint16_t>(base);
  }

  void ReadColumns() {
    ForChildren(x_, [&] {
      if (x_.name() != "col") return;
      double width = DoubleAttr(x_, "width", -1);
      if (width < 0) return;
      int64_t first = std::max<int64_t>(IntAttr(x_, "min", 1), 1);
      int64_t last = std::min<int64_t>(IntAttr(x_, "max", first), kMaxColumns);
      auto units = static_cast<uint16_t>(std::clamp(std::lround(width * 256), 0L, 65535L));
      for (int64_t c = first; c <= last && column_budget_ > 0; ++c, --column_budget_)
        ws_.column_widths()[static_cast<int32_t>(c)] = units;
    });
  }

  void ReadMargins() {
    PageSetup& p = ws_.page_setup;
    p.left_margin = DoubleAttr(x_, "left", p.left_margin / 72) * 72;
    p.right_margin = DoubleAttr(x_, "right", p.right_margin / 72) * 72;
    p.top_margin = DoubleAttr(x_, "top", p.top_margin / 72) * 72;
    p.bottom_margin = DoubleAttr(x_, "bottom", p.bottom_margin / 72) * 72;
    p.header_margin = DoubleAttr(x_, "header", p.header_margin / 72) * 72;
    p.footer_margin = DoubleAttr(x_, "footer", p.footer_margin / 72) * 72;
  }

  void ReadPageSetup() {
    PageSetup& p = ws_.page_setup;
    std::string_view orientation = x_.Attr("orientation").value_or("");
    if (orientation == "landscape") p.orientation = 2;
    else if (orientation == "portrait") p.orientation = 1;
    int64_t scale = IntAttr(x_, "scale", 100);
    if (scale >= 10 && scale <= 400) p.zoom = static_cast<int32_t>(scale);
    p.fit_to_pages_wide = static_cast<int32_t>(std::clamp<int64_t>(IntAttr(x_, "fitToWidth", 1), 0, 32767));
    p.fit_to_pages_tall = static_cast<int32_t>(std::clamp<int64_t>(IntAttr(x_, "fitToHeight", 1), 0, 32767));
    int64_t paper = IntAttr(x_, "paperSize", p.paper_size);
    if (paper >= 1 && paper <= 255) p.paper_size = static_cast<int32_t>(paper);
  }

  const SheetContext& ctx_;
  const std::string& name_;
  XmlReader& x_;
  CellWriter& out_;
  Worksheet& ws_;
  bool fit_to_page_ = false;
  int64_t row_ = 0;  // the last row read
  // The cell being read: its place, cellXfs index, type and texts.
  int base_ = 0;  // the depth of <sheetData>
  Role roles_[kLevels + 1] = {};
  int64_t cell_row_ = 0, col_ = 0;
  size_t xf_ = 0;
  bool styled_ = false, has_v_ = false, has_is_ = false;
  StringItemText item_;
  Type type_ = Type::kNumber;
  // Column ranges can span the whole grid; a bound on the work keeps
  // overlapping ranges in a hostile file from taking long.
  int64_t column_budget_ = 4 * int64_t{kMaxColumns};
  std::string v_, is_, scratch_;  // the cell's <v> and <is> texts, reused
  std::string unknown_type_;
};

// ---------------------------------------------------------------------------
// Workbook

std::string FindWorkbookPart(ZipPackage& pkg) {
  std::string target = Relationships(pkg, "").TargetOfType("/officeDocument");
  if (!target.empty()) {
    if (!pkg.Has(target)) Fail("the workbook part " + Quoted(target) + " named by _rels/.rels is missing");
    return target;
  }
  // Packages without root relationships: the usual place.
  if (pkg.Has("xl/workbook.xml")) return "xl/workbook.xml";
  Fail("the package has no workbook part (xl/workbook.xml); it is no spreadsheet");
}

// What workbook.xml says: the date system, the active tab and the sheets
// in order, each by name and relationship id.
struct WorkbookPart {
  struct Sheet {
    std::string name, id;
  };
  bool date1904 = false;
  int64_t active_tab = 0;
  std::vector<Sheet> sheets;
};

WorkbookPart ReadWorkbookPart(ZipPackage& pkg, const std::string& name) {
  WorkbookPart book;
  PartXml part(pkg, name);
  XmlReader& x = part.reader();
  ToRoot(x);
  if (x.name() != "workbook") Fail("the package is no spreadsheet: its main part " + Quoted(name) + " is not a workbook");
  Seen seen;
  ForChildren(x, [&] {
    std::string_view element = x.name();
    if (element == "workbookPr" && seen.Once("workbookPr")) {
      book.date1904 = IsTrue(x.Attr("date1904"));
    } else if (element == "bookViews" && seen.Once("bookViews")) {
      bool first = true;
      ForChildren(x, [&] {
        if (!first || x.name() != "workbookView") return;
        first = false;
        book.active_tab = IntAttr(x, "activeTab", 0);
      });
    } else if (element == "sheets" && seen.Once("sheets")) {
      ForChildren(x, [&] {
        if (x.name() != "sheet") return;
        if (book.sheets.size() >= kMaxSheets)
          Fail("the workbook has more than " + std::to_string(kMaxSheets) + " sheets");
        book.sheets.push_back({std::string(x.Attr("name").value_or("")), std::string(x.Attr("id").value_or(""))});
      });
    }
  });
  return book;
}

}  // namespace

std::unique_ptr<Workbook> ReadXlsx(std::string_view bytes) {
  ZipPackage pkg(bytes);
  std::string workbook_name = FindWorkbookPart(pkg);
  WorkbookPart book = ReadWorkbookPart(pkg, workbook_name);
  Relationships rels(pkg, workbook_name);

  // The worksheets to parse: those whose relationship holds. The others
  // fail, or are left out, where the loop below meets them.
  std::vector<const Relationship*> sheet_rels(book.sheets.size());
  struct Job {
    std::string part, name;
    Worksheet props{""};
  };
  std::vector<Job> jobs;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const Relationship* rel = rels.Find(book.sheets[i].id);
    sheet_rels[i] = rel;
    if (rel && TypeIs(rel->type, "/worksheet") && !rel->target.empty() && pkg.Has(rel->target))
      jobs.push_back(Job{rel->target, book.sheets[i].name});
  }

  WorkbookBuilder builder;
  builder.set_date1904(book.date1904);
  // The styles first, since the sheets' records carry their cells' styles;
  // the shared strings while the workers parse the sheets. A failure of the
  // styles counts after one of the shared strings, as they come in that
  // order.
  CellFormats formats;
  std::exception_ptr styles_error;
  try {
    formats = ReadStyles(pkg, rels.TargetOfType("/styles"), builder);
  } catch (const FormatError&) {
    styles_error = std::current_exception();
  }
  SheetContext ctx{&formats};
  // libzip reads one archive on one thread: each worker gets a package of
  // its own (opened here, as opening converts the entries' times, which
  // touches the C library's time zone).
  std::vector<std::unique_ptr<ZipPackage>> packages;
  std::atomic<size_t> next_package{0};
  std::unique_ptr<PartPipeline> pipeline;
  if (!styles_error && !jobs.empty()) {
    size_t threads = PartPipeline::ThreadsFor(jobs.size());
    for (size_t i = 0; i < threads; ++i) packages.push_back(std::make_unique<ZipPackage>(bytes));
    pipeline = std::make_unique<PartPipeline>(jobs.size(), threads, [&] {
      ZipPackage* own = packages[next_package++].get();
      return [&, own](size_t job, PartPipeline::Output& out) {
        PartXml part(*own, jobs[job].part);
        XmlReader& x = part.reader();
        ToRoot(x);
        bool worksheet = x.name() == "worksheet";
        out.Accept(worksheet);
        if (!worksheet) return;
        CellWriter writer(out);
        SheetReader(ctx, jobs[job].name, x, writer, jobs[job].props).Read();
      };
    });
  }
  std::vector<Value> shared = ReadSharedStrings(pkg, rels.TargetOfType("/sharedStrings"));
  if (styles_error) std::rethrow_exception(styles_error);

  CellPutter putter(builder, shared);
  std::string chunk;
  size_t job = 0;
  for (size_t position = 0; position < book.sheets.size(); ++position) {
    const WorkbookPart::Sheet& sheet = book.sheets[position];
    const Relationship* rel = sheet_rels[position];
    if (!rel)
      Fail("sheet " + Quoted(sheet.name) + " refers to relationship " + Quoted(sheet.id) + ", which " +
           Quoted(rels.part()) + " does not define");
    // Chart, dialog and macro sheets hold no cells: only worksheets are read.
    if (!TypeIs(rel->type, "/worksheet")) continue;
    if (rel->target.empty())
      Fail("sheet " + Quoted(sheet.name) + ": its relationship " + Quoted(sheet.id) + " points to " +
           Quoted(rel->raw) + ", outside the package");
    if (!pkg.Has(rel->target))
      Fail("sheet " + Quoted(sheet.name) + ": its part " + Quoted(rel->target) + " is missing from the package");
    // The part's claims count against the package's total here, in order
    // (the worker checked them against its own copy of the package).
    pkg.Open(rel->target);
    size_t j = job++;
    if (!pipeline->Accepted(j)) continue;
    builder.BeginSheet(sheet.name);
    if (static_cast<int64_t>(position) == book.active_tab) builder.MarkActive();
    while (pipeline->Next(j, &chunk)) putter.Put(chunk);
    Worksheet& ws = builder.sheet();
    Worksheet& props = jobs[j].props;
    ws.tab_selected = props.tab_selected;
    ws.selection = props.selection;
    ws.default_column_width = props.default_column_width;
    ws.column_widths() = std::move(props.column_widths());
    ws.page_setup = props.page_setup;
  }
  pipeline.reset();
  return builder.Finish();
}

}  // namespace wolist::xl
