#include "spreadsheet/formats/xml/spreadsheetml_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "spreadsheet/formats/ascii.h"
#include "spreadsheet/formats/errors.h"
#include "spreadsheet/formats/named_formats.h"
#include "spreadsheet/formats/parse.h"
#include "spreadsheet/formats/workbook_builder.h"
#include "spreadsheet/formats/xml/xml_attributes.h"
#include "spreadsheet/formats/xml/xml_encoding.h"
#include "spreadsheet/formats/xml/xml_reader.h"

namespace wolist::xl {
namespace {

constexpr std::string_view kSpreadsheetNs = "urn:schemas-microsoft-com:office:spreadsheet";
// How much of a file the sniff looks at: the prolog and the root's start tag.
constexpr size_t kSniffBytes = 8192;
// Styles deriving from styles: deeper chains than this are cut (Excel
// writes one level).
constexpr int kMaxStyleDepth = 32;

// --- the sniff ----------------------------------------------------------------

// The first bytes as 8-bit text: UTF-16 (by its mark or by the layout of its
// "<") narrowed, each character beyond ASCII as "?"; a UTF-8 mark dropped.
std::string NarrowedStart(std::string_view bytes) {
  bytes = bytes.substr(0, kSniffBytes);
  auto starts = [&](std::string_view p) { return bytes.substr(0, p.size()) == p; };
  const bool le = starts("\xFF\xFE") || starts(std::string_view("<\0", 2));
  const bool be = starts("\xFE\xFF") || starts(std::string_view("\0<", 2));
  if (!le && !be) {
    if (starts("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes);
  }
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) bytes.remove_prefix(2);
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char low = le ? bytes[i] : bytes[i + 1], high = le ? bytes[i + 1] : bytes[i];
    out.push_back(high == 0 && static_cast<unsigned char>(low) < 0x80 ? low : '?');
  }
  return out;
}

// The value of attribute `name` in a start tag's text, nullopt without it.
std::optional<std::string_view> TagAttribute(std::string_view tag, std::string_view name) {
  size_t i = 0;
  while (i < tag.size() && !IsXmlSpace(tag[i])) ++i;  // the element's name
  while (i < tag.size()) {
    while (i < tag.size() && IsXmlSpace(tag[i])) ++i;
    size_t eq = tag.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view attr = tag.substr(i, eq - i);
    while (!attr.empty() && IsXmlSpace(attr.back())) attr.remove_suffix(1);
    size_t q = eq + 1;
    while (q < tag.size() && IsXmlSpace(tag[q])) ++q;
    if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return std::nullopt;
    size_t end = tag.find(tag[q], q + 1);
    if (end == std::string_view::npos) return std::nullopt;
    if (attr == name) return tag.substr(q + 1, end - q - 1);
    i = end + 1;
  }
  return std::nullopt;
}

// --- the reader ---------------------------------------------------------------

// What a Style element states; anything it leaves out comes from its parent.
struct StyleDef {
  std::string parent;
  std::optional<std::string> number_format;
  std::optional<std::string> font_name;
  std::optional<double> font_size;  // points
  std::optional<bool> bold, italic, strikeout;
  std::optional<uint8_t> underline;
};

struct ResolvedStyle {
  uint32_t style = 0;
  bool is_date = false;
};

// The code of an ss:Format: a name's (named_formats.h) or the code written.
std::string NumberFormatCode(std::string_view format) {
  if (const NamedFormat* named = FindNamedFormat(format, /*any_case=*/false))
    return std::string(named->builtin >= 0 ? BuiltinNumberFormat(named->builtin) : named->xml_code);
  return format.empty() ? "General" : std::string(format);
}

uint8_t UnderlineCode(std::string_view v) {
  if (v == "Single") return 1;
  if (v == "Double") return 2;
  if (v == "SingleAccounting") return 0x21;
  if (v == "DoubleAccounting") return 0x22;
  return 0;
}

bool FlagValue(std::string_view v) { return v == "1" || v == "true" || v == "True" || v == "TRUE"; }

// An Excel 2003 XML Spreadsheet into a workbook: its styles, its
// worksheets in order, the active one and the date system.
class SpreadsheetMlReader {
 public:
  explicit SpreadsheetMlReader(XmlReader& xml) : xml_(xml) {}

  std::unique_ptr<Workbook> Read() {
    while (xml_.Next() != XmlReader::Event::kStart)
      if (xml_.event() == XmlReader::Event::kDone) xml_.Fail("the document has no root element");
    if (xml_.name() != "Workbook")
      xml_.Fail("not an Excel 2003 XML Spreadsheet: its root element is " + Quoted(xml_.name()) + ", not Workbook");
    const int depth = xml_.depth();
    while (NextChild(depth)) {
      const std::string_view name = xml_.name();
      if (name == "Worksheet") {
        ReadWorksheet();
      } else if (name == "Styles") {
        ReadStyles();
      } else if (name == "ExcelWorkbook") {
        ReadExcelWorkbook();
      } else {
        xml_.Skip();
      }
    }
    return builder_.Finish();
  }

 private:
  // Moves to the next child element of the element started at `depth`;
  // false at that element's end.
  bool NextChild(int depth) {
    for (;;) {
      switch (xml_.Next()) {
        case XmlReader::Event::kStart:
          if (xml_.depth() == depth + 1) return true;
          xml_.Skip();
          break;
        case XmlReader::Event::kEnd:
          if (xml_.depth() <= depth) return false;
          break;
        case XmlReader::Event::kText:
          break;
        case XmlReader::Event::kDone:
          xml_.Fail("the document ends inside an element");
      }
    }
  }

  void ReadExcelWorkbook() {
    const int depth = xml_.depth();
    while (NextChild(depth)) {
      const std::string_view name = xml_.name();
      if (name == "Date1904") {
        builder_.set_date1904(true);
        xml_.Skip();
      } else if (name == "ActiveSheet") {
        int64_t index;
        if (ParseInt(xml_.ReadText(), &index) && index >= 0 && static_cast<uint64_t>(index) < kMaxSheets)
          builder_.workbook().active_sheet = static_cast<size_t>(index);
      } else {
        xml_.Skip();
      }
    }
  }

  // --- styles ---

  void ReadStyles() {
    const int depth = xml_.depth();
    while (NextChild(depth)) {
      if (xml_.name() != "Style") {
        xml_.Skip();
        continue;
      }
      std::string id(xml_.Attr("ID").value_or(""));
      StyleDef def;
      def.parent = std::string(xml_.Attr("Parent").value_or(""));
      const int style_depth = xml_.depth();
      while (NextChild(style_depth)) {
        const std::string_view name = xml_.name();
        if (name == "NumberFormat") {
          if (std::optional<std::string_view> f = xml_.Attr("Format")) def.number_format = NumberFormatCode(*f);
        } else if (name == "Font") {
          ReadFont(&def);
        }
        xml_.Skip();
      }
      styles_[id] = std::move(def);
    }
    // The Default style's font is the workbook's: unformatted cells take it.
    auto it = styles_.find("Default");
    if (it != styles_.end()) builder_.SetDefaultFont(FontOf(it->second, Font()));
  }

  void ReadFont(StyleDef* def) {
    if (auto v = xml_.Attr("FontName")) def->font_name = std::string(*v);
    if (auto v = xml_.Attr("Size")) {
      double pt;
      if (ParseDouble(*v, &pt) && pt > 0) def->font_size = pt;
    }
    if (auto v = xml_.Attr("Bold")) def->bold = FlagValue(*v);
    if (auto v = xml_.Attr("Italic")) def->italic = FlagValue(*v);
    if (auto v = xml_.Attr("StrikeThrough")) def->strikeout = FlagValue(*v);
    if (auto v = xml_.Attr("Underline")) def->underline = UnderlineCode(*v);
  }

  static Font FontOf(const StyleDef& def, Font font) {
    if (def.font_name) font.name = *def.font_name;
    if (def.font_size) font.height = static_cast<uint16_t>(std::clamp(std::lround(*def.font_size * 20), 20L, 8191L));
    if (def.bold) font.weight = *def.bold ? 700 : 400;
    if (def.italic) font.italic = *def.italic;
    if (def.strikeout) font.strikeout = *def.strikeout;
    if (def.underline) font.underline = *def.underline;
    return font;
  }

  // The font and number format of a style, its parents' (or else the
  // Default style's) filling what it leaves out.
  void Flatten(const std::string& id, int depth, Font* font, std::string* format) {
    auto it = styles_.find(id);
    if (it == styles_.end()) return;
    const StyleDef& def = it->second;
    if (depth < kMaxStyleDepth) {
      if (!def.parent.empty() && def.parent != id) {
        Flatten(def.parent, depth + 1, font, format);
      } else if (id != "Default") {
        Flatten("Default", depth + 1, font, format);
      }
    }
    *font = FontOf(def, *font);
    if (def.number_format) *format = *def.number_format;
  }

  ResolvedStyle StyleOf(std::string_view id) {
    if (id.empty()) return default_style();
    std::string key(id);
    auto done = resolved_.find(key);
    if (done != resolved_.end()) return done->second;
    if (!styles_.count(key)) return resolved_[key] = default_style();
    Font font;
    std::string format = "General";
    Flatten(key, 0, &font, &format);
    ResolvedStyle r;
    r.style = builder_.InternStyle(Style{builder_.InternFont(font), format});
    r.is_date = IsDateFormat(format);
    return resolved_[key] = r;
  }

  ResolvedStyle default_style() {
    if (!default_) {
      default_ = ResolvedStyle{};
      if (styles_.count("Default")) {
        std::string key = "Default";
        default_ = StyleOf(key);
      }
    }
    return *default_;
  }

  // --- sheets ---

  void ReadWorksheet() {
    std::optional<std::string_view> name = xml_.Attr("Name");
    builder_.BeginSheet(name ? std::string(*name) : "Sheet" + std::to_string(builder_.sheet_count() + 1));
    column_styles_.clear();
    merges_.clear();
    const int depth = xml_.depth();
    while (NextChild(depth)) {
      if (xml_.name() == "Table") {
        ReadTable();
      } else if (xml_.name() == "WorksheetOptions") {
        ReadWorksheetOptions();
      } else {
        xml_.Skip();
      }
    }
  }

  // One Table (the class below): the rows and cells of the sheet.
  class TableReader;
  void ReadTable();

  ResolvedStyle ColumnStyleOf(int64_t column) {
    auto it = column_styles_.upper_bound(column);
    if (it == column_styles_.begin()) return default_style();
    --it;
    return column <= it->second.last ? it->second.style : default_style();
  }

  // True when a merge begun at another cell covers (row, column).
  bool Covered(int64_t row, int64_t column) {
    auto it = merges_.upper_bound(column);
    if (it == merges_.begin()) return false;
    --it;
    const Merge& m = it->second;
    if (m.last_row < row) {
      merges_.erase(it);  // ended: rows come in order
      return false;
    }
    return row >= m.first_row && column <= m.last_column && (row != m.first_row || column != it->first);
  }

  void ReadWorksheetOptions() {
    Worksheet& ws = builder_.sheet();
    const int depth = xml_.depth();
    while (NextChild(depth)) {
      const std::string_view name = xml_.name();
      if (name == "Selected") {
        ws.tab_selected = true;
        xml_.Skip();
      } else if (name == "Panes") {
        ReadPanes(ws);
      } else if (name == "PageSetup") {
        const int setup = xml_.depth();
        while (NextChild(setup)) {
          if (xml_.name() == "Layout" && xml_.Attr("Orientation") == "Landscape") ws.page_setup.orientation = 2;
          xml_.Skip();
        }
      } else {
        xml_.Skip();
      }
    }
  }

  // The active cell of the sheet's first pane (0-based in the file).
  void ReadPanes(Worksheet& ws) {
    const int depth = xml_.depth();
    bool first = true;
    while (NextChild(depth)) {
      if (xml_.name() != "Pane" || !first) {
        xml_.Skip();
        continue;
      }
      first = false;
      int64_t row = 0, column = 0;
      const int pane = xml_.depth();
      while (NextChild(pane)) {
        const std::string_view name = xml_.name();
        int64_t v;
        if (name == "ActiveRow" || name == "ActiveCol") {
          const bool is_row = name == "ActiveRow";
          if (ParseInt(xml_.ReadText(), &v) && v >= 0 && v < (is_row ? kMaxRows : kMaxColumns))
            (is_row ? row : column) = v;
        } else {
          xml_.Skip();
        }
      }
      const auto r = static_cast<int32_t>(row + 1), c = static_cast<int32_t>(column + 1);
      ws.selection = CellRange{r, c, r, c};
    }
  }

  XmlReader& xml_;
  WorkbookBuilder builder_;
  std::unordered_map<std::string, StyleDef> styles_;
  std::unordered_map<std::string, ResolvedStyle> resolved_;
  std::optional<ResolvedStyle> default_;
  // The styles of the columns of the sheet being read, as ranges by first
  // column (Excel writes them apart and in order).
  struct ColumnStyle {
    int64_t last;
    ResolvedStyle style;
  };
  std::map<int64_t, ColumnStyle> column_styles_;
  // The merges of the sheet being read that may still cover cells, by
  // first column.
  struct Merge {
    int64_t first_row, last_column, last_row;
  };
  std::map<int64_t, Merge> merges_;
};

// One Table of a Worksheet, from its kStart to its end: its columns'
// styles, its rows and their cells into the workbook's current sheet. The
// cells are the hot loop: the parser hands every event inside the Table to
// Start, End and Text below, which tell each element by its level under
// the Table (Column and Row, Cell, Data, a rich text's runs).
class SpreadsheetMlReader::TableReader : public XmlHandler {
 public:
  explicit TableReader(SpreadsheetMlReader& book) : book_(book) {}

  // Reads the Table at xml's kStart and moves to its kEnd.
  void Read(XmlReader& xml) {
    base_ = xml.depth();
    xml.ReadElement(*this);
  }

 private:
  // The levels under the Table of what it reads; deeper is inside a Data.
  enum Level { kRowLevel = 1, kCellLevel = 2, kDataLevel = 3 };

  void Start(std::string_view name, const std::vector<XmlAttribute>& attributes, int depth) override {
    if (skip_) return;
    bool read = false;
    switch (depth - base_) {
      case kRowLevel:
        if (name == "Column") AddColumn(attributes);
        else if (name == "Row") read = StartRow(attributes);
        break;
      case kCellLevel:
        if (name == "Cell") read = StartCell(attributes);
        break;
      case kDataLevel:
        // Else a comment, a named cell, a phonetic text.
        if (name == "Data") read = StartData(attributes);
        break;
      default:
        read = true;  // a rich text's run: its text is the Data's
    }
    if (!read) skip_ = depth;
  }

  void End(int depth) override {
    if (skip_) {
      if (depth == skip_) skip_ = 0;
      return;
    }
    switch (depth - base_) {
      case kCellLevel: EndCell(); break;
      case kDataLevel: EndData(); break;
    }
  }

  void Text(std::string_view text, int depth) override {
    if (skip_ || depth - base_ < kDataLevel) return;
    if (text_.size() + text.size() > kMaxXmlText)
      throw XmlHandlerError{"a text is longer than " + std::to_string(kMaxXmlText >> 20) + " MB"};
    text_.append(text);
  }

  // An attribute that is a whole number within [low, high]; nullopt when
  // absent, a failure naming it when it is anything else.
  static std::optional<int64_t> Number(std::string_view element, const std::vector<XmlAttribute>& attributes,
                                       std::string_view attribute, int64_t low, int64_t high) {
    std::optional<std::string_view> text = FindAttribute(attributes, attribute);
    if (!text) return std::nullopt;
    int64_t v;
    if (!ParseInt(*text, &v) || v < low || v > high)
      throw XmlHandlerError{std::string(element) + " has " + std::string(attribute) + "=" + Quoted(*text) +
                            ", not a number from " + std::to_string(low) + " to " + std::to_string(high)};
    return v;
  }

  [[noreturn]] void CellFail(const std::string& what) const {
    std::string where = row_ <= kMaxRows && cell_column_ <= kMaxColumns
                            ? "cell " + CellReference(static_cast<int32_t>(row_), static_cast<int32_t>(cell_column_))
                            : "row " + std::to_string(row_) + ", column " + std::to_string(cell_column_);
    throw XmlHandlerError{"sheet " + Quoted(book_.builder_.sheet().name()) + ", " + where + ": " + what};
  }

  void AddColumn(const std::vector<XmlAttribute>& attributes) {
    last_column_ = Number("Column", attributes, "Index", 1, kMaxColumns).value_or(last_column_ + 1);
    const int64_t span = Number("Column", attributes, "Span", 0, kMaxColumns).value_or(0);
    if (std::optional<std::string_view> id = FindAttribute(attributes, "StyleID"))
      book_.column_styles_[last_column_] = ColumnStyle{last_column_ + span, book_.StyleOf(*id)};
    last_column_ += span;
  }

  // A Row's start: its place (a Span moves the next row past the rows it
  // stands for) and style. True: its cells are read.
  bool StartRow(const std::vector<XmlAttribute>& attributes) {
    row_ = Number("Row", attributes, "Index", 1, kMaxRows).value_or(next_row_);
    next_row_ = row_ + Number("Row", attributes, "Span", 0, kMaxRows).value_or(0) + 1;
    row_style_.reset();
    if (std::optional<std::string_view> id = FindAttribute(attributes, "StyleID")) row_style_ = book_.StyleOf(*id);
    column_ = 0;
    return true;
  }

  // A Cell's start: its place, the merge it starts, its style. False when a
  // merge covers it: it stays empty.
  bool StartCell(const std::vector<XmlAttribute>& attributes) {
    column_ = Number("Cell", attributes, "Index", 1, kMaxColumns).value_or(column_ + 1);
    const int64_t across = Number("Cell", attributes, "MergeAcross", 0, kMaxColumns).value_or(0);
    const int64_t down = Number("Cell", attributes, "MergeDown", 0, kMaxRows).value_or(0);
    const int64_t at = column_;
    column_ += across;  // the next cell's Index counts from the merge's last column
    if (book_.Covered(row_, at)) return false;
    if (across > 0 || down > 0) book_.merges_[at] = Merge{row_, at + across, row_ + down};
    std::optional<std::string_view> id = FindAttribute(attributes, "StyleID");
    cell_style_ = id ? book_.StyleOf(*id) : row_style_ ? *row_style_ : book_.ColumnStyleOf(at);
    own_style_ = id.has_value();
    cell_column_ = at;
    value_ = Value();
    return true;
  }

  // A Cell's end: it stays only with a value or a format of its own.
  void EndCell() {
    if (value_.is_empty() && !own_style_) return;
    book_.builder_.Put(static_cast<int32_t>(row_), static_cast<int32_t>(cell_column_), std::move(value_),
                       cell_style_.style);
  }

  bool StartData(const std::vector<XmlAttribute>& attributes) {
    type_ = FindAttribute(attributes, "Type").value_or("String");
    text_.clear();
    return true;
  }

  // A Data's end: the cell's value (a rich text's runs joined).
  void EndData() { value_ = ValueOf(); }

  Value ValueOf() {
    std::string_view text = text_;
    if (type_ == "String") return Value::Text(text);
    // Blanks around anything but a text are layout.
    text = TrimXmlSpace(text);
    if (type_ == "Number") {
      double d;
      if (!ParseDouble(text, &d)) CellFail(Quoted(text) + " is not a number");
      return book_.builder_.NumberOrDate(d, cell_style_.is_date);
    }
    if (type_ == "DateTime") {
      // The date itself, in whichever date system the workbook counts.
      std::optional<double> serial = IsoDateSerial(text);
      if (!serial) CellFail(Quoted(text) + " is not a date (as 2026-12-15T00:00:00.000)");
      return Value::Date(*serial);
    }
    if (type_ == "Boolean") {
      if (text == "1" || text == "true" || text == "TRUE" || text == "True") return Value::Boolean(true);
      if (text == "0" || text == "false" || text == "FALSE" || text == "False") return Value::Boolean(false);
      CellFail(Quoted(text) + " is not a Boolean (1 or 0)");
    }
    if (type_ == "Error") {
      uint8_t code;
      return Value::Error(ErrorFromText(text, &code) ? code : static_cast<uint8_t>(ErrorCode::kValue));
    }
    CellFail("unknown data type " + Quoted(type_));
  }

  SpreadsheetMlReader& book_;
  int base_ = 0;  // the Table's depth
  int skip_ = 0;  // the depth of the element passed over, 0 when none
  int64_t last_column_ = 0;  // the last Column met
  int64_t next_row_ = 1;     // where a Row without Index goes
  // The row being read: its number, style, and the last column met.
  int64_t row_ = 0, column_ = 0;
  std::optional<ResolvedStyle> row_style_;
  // The cell being read: its column, style, value, and its Data's type and
  // text.
  int64_t cell_column_ = 0;
  ResolvedStyle cell_style_;
  bool own_style_ = false;
  Value value_;
  std::string type_, text_;
};

void SpreadsheetMlReader::ReadTable() { TableReader(*this).Read(xml_); }

}  // namespace

bool LooksLikeSpreadsheetMl(std::string_view bytes) {
  const std::string s = NarrowedStart(bytes);
  size_t i = 0;
  for (;;) {
    while (i < s.size() && IsXmlSpace(s[i])) ++i;
    if (i >= s.size() || s[i] != '<') return false;
    if (s.compare(i, 4, "<!--") == 0) {
      size_t end = s.find("-->", i + 4);
      if (end == std::string::npos) return false;
      i = end + 3;
    } else if (s.compare(i, 2, "<?") == 0) {
      size_t end = s.find("?>", i + 2);
      if (end == std::string::npos) return false;
      std::string_view pi = std::string_view(s).substr(i + 2, end - i - 2);
      if (pi.substr(0, 15) == "mso-application" && pi.find("Excel.Sheet") != std::string_view::npos) return true;
      i = end + 2;
    } else if (s.compare(i, 2, "<!") == 0) {
      return false;  // a DOCTYPE: no spreadsheet carries one
    } else {
      // The root's start tag: Workbook, its prefix bound to the namespace.
      size_t end = s.find('>', i);
      if (end == std::string::npos) return false;
      std::string_view tag = std::string_view(s).substr(i + 1, end - i - 1);
      size_t name_end = 0;
      while (name_end < tag.size() && !IsXmlSpace(tag[name_end]) && tag[name_end] != '/') ++name_end;
      std::string_view name = tag.substr(0, name_end);
      size_t colon = name.find(':');
      std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
      if (name.substr(colon == std::string_view::npos ? 0 : colon + 1) != "Workbook") return false;
      std::string binding = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
      return TagAttribute(tag, binding) == kSpreadsheetNs;
    }
  }
}

std::unique_ptr<Workbook> ReadSpreadsheetMl(std::string_view bytes, const ReadOptions&) {
  const std::string what = "the Excel 2003 XML Spreadsheet";
  MemorySource memory(bytes);
  XmlDocumentSource document(memory, what);
  XmlReader xml(document, what, document.encoding());
  return SpreadsheetMlReader(xml).Read();
}

}  // namespace wolist::xl
