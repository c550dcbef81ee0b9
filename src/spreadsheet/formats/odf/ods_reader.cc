#include "spreadsheet/formats/odf/ods_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "spreadsheet/formats/ascii.h"
#include "spreadsheet/formats/errors.h"
#include "spreadsheet/formats/package/part_source.h"
#include "spreadsheet/formats/package/zip_package.h"
#include "spreadsheet/formats/parse.h"
#include "spreadsheet/formats/workbook_builder.h"
#include "spreadsheet/formats/xml/xml_attributes.h"
#include "spreadsheet/formats/xml/xml_reader.h"

namespace wolist::xl {
namespace {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
// Spaces that text:s may add to one cell's text (more than a cell can show
// is dropped rather than reserved) and to all texts of the workbook.
constexpr size_t kMaxSpaces = 32767;
constexpr size_t kMaxAllSpaces = size_t{64} << 20;
// Links from a cell style to its parent followed at most.
constexpr int kMaxStyleDepth = 64;

std::string AttrOr(const XmlReader& xml, std::string_view name, std::string_view absent = {}) {
  std::optional<std::string_view> v = xml.Attr(name);
  return std::string(v ? *v : absent);
}

// "PT12H30M00S", "-P1DT2H", "PT0.5S": an ISO 8601 duration as days.
std::optional<double> DurationDays(std::string_view s) {
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty() || s[0] != 'P') return std::nullopt;
  s.remove_prefix(1);
  double days = 0;
  bool in_time = false, any = false;
  while (!s.empty()) {
    if (s[0] == 'T') {
      if (in_time) return std::nullopt;
      in_time = true;
      s.remove_prefix(1);
      continue;
    }
    size_t n = 0;
    while (n < s.size() && (IsAsciiDigit(s[n]) || s[n] == '.')) ++n;
    double amount;
    if (n == 0 || n == s.size() || !ParseDouble(s.substr(0, n), &amount)) return std::nullopt;
    char unit = s[n];
    if (!in_time && unit == 'D') days += amount;
    else if (!in_time && unit == 'W') days += amount * 7;
    else if (in_time && unit == 'H') days += amount / 24;
    else if (in_time && unit == 'M') days += amount / 1440;
    else if (in_time && unit == 'S') days += amount / 86400;
    else return std::nullopt;  // years and months have no fixed length
    any = true;
    s.remove_prefix(n + 1);
  }
  if (!any) return std::nullopt;
  return negative ? -days : days;
}

// A cell as its start tag gives it.
struct CellTag {
  std::string type;  // office:value-type, "" without
  bool error = false;  // calcext:value-type="error"
  std::string value, date_value, time_value, boolean_value, string_value, style;
  bool has_value = false, has_date = false, has_time = false, has_boolean = false, has_string = false;
  bool formula = false;
  int64_t repeat = 1;
  // Whether the paragraphs are needed for the value (a formula's show
  // whether it failed).
  bool WantsText() const {
    return error || formula || ((type.empty() || type == "string") && !has_string);
  }
};

// The documents of one spreadsheet (styles.xml, content.xml, settings.xml,
// or a whole .fods) into one workbook: cell and data styles, the sheets, the
// active sheet.
class ContentReader {
 public:
  ContentReader() = default;

  // Reads one document (styles.xml, content.xml, settings.xml, or a whole
  // .fods): whatever it holds of styles, sheets and settings.
  void ReadDocument(XmlReader& xml) {
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() != XmlReader::Event::kStart) continue;
      if (xml.depth() == 1) continue;  // the root
      std::string_view n = xml.name();
      if (n == "styles" || n == "automatic-styles") ReadStyles(xml);
      else if (n == "body") continue;  // its spreadsheet is read below
      else if (n == "spreadsheet" && xml.depth() == 3) ReadSpreadsheet(xml);
      else if (n == "settings") ReadSettings(xml);
      else xml.Skip();
    }
  }

  std::unique_ptr<Workbook> Finish() {
    if (!active_name_.empty()) {
      const auto& sheets = builder_.workbook().sheets();
      for (size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i]->name() == active_name_) builder_.workbook().active_sheet = i;
    }
    return builder_.Finish();
  }

 private:
  struct CellStyle {
    std::string parent, data_style;
  };

  // --- styles ----------------------------------------------------------------

  // office:styles or office:automatic-styles: cell styles and which data
  // styles show a date or a time.
  void ReadStyles(XmlReader& xml) {
    const int depth = xml.depth();
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() == XmlReader::Event::kEnd && xml.depth() == depth) return;
      if (xml.event() != XmlReader::Event::kStart) continue;
      std::string_view n = xml.name();
      if (n.ends_with("-style") && n != "default-style") {
        ReadDataStyle(xml);
        continue;
      } else if (n == "style" && xml.Attr("family") == "table-cell") {
        cell_styles_[AttrOr(xml, "name")] = CellStyle{AttrOr(xml, "parent-style-name"), AttrOr(xml, "data-style-name")};
      } else if (n == "default-style" && xml.Attr("family") == "table-cell") {
        default_data_style_ = AttrOr(xml, "data-style-name");
      }
      xml.Skip();
    }
  }

  // A data style (number:date-style, number:number-style ...): whether it
  // shows a date, and the styles it hands values over to by condition.
  void ReadDataStyle(XmlReader& xml) {
    std::string name = AttrOr(xml, "name");
    if (xml.name() == "date-style" || xml.name() == "time-style") date_styles_.insert(name);
    const int depth = xml.depth();
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() == XmlReader::Event::kEnd && xml.depth() == depth) return;
      if (xml.event() == XmlReader::Event::kStart && xml.name() == "map")
        if (std::optional<std::string_view> to = xml.Attr("apply-style-name")) style_maps_[name].emplace_back(*to);
    }
  }

  // Whether a data style, or one it maps a value to, shows a date (a .xls
  // format of several sections is a date format when one section is).
  bool IsDateStyle(const std::string& data, int depth = 0) const {
    if (date_styles_.count(data)) return true;
    auto maps = style_maps_.find(data);
    if (maps == style_maps_.end() || depth >= 4) return false;
    for (const std::string& to : maps->second)
      if (IsDateStyle(to, depth + 1)) return true;
    return false;
  }

  // Whether a cell style's data style (its own or its parent's) shows a date.
  bool ShowsDate(const std::string& style) {
    if (style == last_style_) return last_shows_date_;
    auto known = shows_date_.find(style);
    bool date;
    if (known != shows_date_.end()) {
      date = known->second;
    } else {
      std::string data;
      const std::string* name = &style;
      for (int i = 0; i < kMaxStyleDepth; ++i) {
        auto it = cell_styles_.find(*name);
        if (it == cell_styles_.end()) break;
        if (!it->second.data_style.empty()) {
          data = it->second.data_style;
          break;
        }
        name = &it->second.parent;
      }
      if (data.empty()) data = default_data_style_;
      date = !data.empty() && IsDateStyle(data);
      shows_date_.emplace(style, date);
    }
    last_style_ = style;
    last_shows_date_ = date;
    return date;
  }

  // --- settings --------------------------------------------------------------

  // The view settings' ActiveTable, a sheet's name.
  void ReadSettings(XmlReader& xml) {
    const int depth = xml.depth();
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() == XmlReader::Event::kEnd && xml.depth() == depth) return;
      if (xml.event() == XmlReader::Event::kStart && xml.name() == "config-item" &&
          xml.Attr("name") == "ActiveTable") {
        std::string name = xml.ReadText();
        if (active_name_.empty()) active_name_ = std::move(name);
      }
    }
  }

  // --- sheets ----------------------------------------------------------------

  void ReadSpreadsheet(XmlReader& xml) {
    const int depth = xml.depth();
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() == XmlReader::Event::kEnd && xml.depth() == depth) return;
      if (xml.event() != XmlReader::Event::kStart) continue;
      std::string_view n = xml.name();
      if (n == "table") {
        ReadTable(xml);
      } else if (n == "calculation-settings") {
        continue;  // its null-date is read below
      } else if (n == "null-date") {
        std::optional<std::string_view> v = xml.Attr("date-value");
        std::optional<double> serial = v ? IsoDateSerial(*v) : std::nullopt;
        if (v && !serial) xml.Fail("table:null-date " + Quoted(*v) + " is not a date");
        if (serial) null_date_ = *serial;
        xml.Skip();
      } else {
        xml.Skip();
      }
    }
  }

  // One table (the class below): a sheet.
  class TableReader;
  void ReadTable(XmlReader& xml);

  WorkbookBuilder builder_;
  std::unordered_map<std::string, CellStyle> cell_styles_;
  std::unordered_set<std::string> date_styles_;
  std::unordered_map<std::string, std::vector<std::string>> style_maps_;
  std::string default_data_style_;
  std::unordered_map<std::string, bool> shows_date_;
  std::string last_style_ = std::string(1, '\0');
  bool last_shows_date_ = false;
  double null_date_ = 0;  // the serial of the day that a float date counts from
  std::string active_name_;
  int64_t repeated_ = 0;  // cells stored by repetition
  size_t spaces_ = 0;     // spaces added by text:s
};

// One table:table, from its kStart to its end: its columns' default cell
// styles, its rows and their cells into the workbook's current sheet. The
// rows are the hot loop: the parser hands every event inside the table to
// Start, End and Text below, which keep what each open element is by its
// level under the table (row groups nest, so the levels of rows vary).
class ContentReader::TableReader : public XmlHandler {
 public:
  TableReader(ContentReader& book, std::string sheet_name) : book_(book), sheet_name_(std::move(sheet_name)) {}

  // Reads the table at xml's kStart and moves to its kEnd.
  void Read(XmlReader& xml) {
    base_ = xml.depth();
    roles_.assign(1, Role::kGroup);
    xml.ReadElement(*this);
  }

 private:
  // What an open element is to the table: a group of rows or columns (the
  // table itself too), a row, a cell whose paragraphs make its value or one
  // whose attributes alone do, a paragraph or an element in one (a span, a
  // link), or something whose inside is passed over.
  enum class Role : uint8_t { kGroup, kRow, kTextCell, kValueCell, kParagraph, kOther };

  // Columns first to last take a default cell style.
  struct ColumnRun {
    int64_t first, last;
    std::string style;
  };

  void Start(std::string_view name, const std::vector<XmlAttribute>& attributes, int depth) override {
    if (skip_) return;
    const size_t level = static_cast<size_t>(depth - base_);
    if (level >= roles_.size()) roles_.resize(level + 1);
    Role role = Role::kOther;
    switch (roles_[level - 1]) {
      case Role::kGroup: role = InGroup(name, attributes); break;
      case Role::kRow: role = InRow(name, attributes); break;
      case Role::kTextCell: role = InCell(name); break;
      case Role::kParagraph: role = InParagraph(name, attributes); break;
      case Role::kValueCell:
      case Role::kOther: break;  // skipped: no Start comes from inside
    }
    roles_[level] = role;
    if (role == Role::kValueCell || role == Role::kOther) skip_ = depth;
  }

  void End(int depth) override {
    if (skip_) {
      if (depth != skip_) return;
      skip_ = 0;
    }
    Role role = roles_[static_cast<size_t>(depth - base_)];
    if (role == Role::kRow) EndRow();
    else if (role == Role::kTextCell || role == Role::kValueCell) EndCell();
  }

  void Text(std::string_view text, int depth) override {
    if (!skip_ && roles_[static_cast<size_t>(depth - base_)] == Role::kParagraph) text_.append(text);
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw XmlHandlerError{"sheet " + Quoted(sheet_name_) + ": " + what};
  }

  [[noreturn]] void CellFail(int64_t column, const std::string& what) const {
    std::string where = row_ <= kMaxRows && column <= kMaxColumns
                            ? "cell " + CellReference(static_cast<int32_t>(row_), static_cast<int32_t>(column))
                            : "a cell";
    throw XmlHandlerError{"sheet " + Quoted(sheet_name_) + ", " + where + ": " + what};
  }

  // A count attribute, 1 when absent; cut at `limit` (past the grid).
  int64_t Repeat(const std::vector<XmlAttribute>& attributes, std::string_view attr, int64_t limit) const {
    std::optional<std::string_view> v = FindAttribute(attributes, attr);
    if (!v) return 1;
    int64_t n;
    // ParseInt fails past int64; such a count is past the grid too.
    const bool huge = !v->empty() && v->find_first_not_of("0123456789") == std::string_view::npos;
    if (!ParseInt(*v, &n) && huge) return limit;
    if (!ParseInt(*v, &n) || n < 1) Fail("table:" + std::string(attr) + " " + Quoted(*v) + " is not a count");
    return std::min(n, limit);
  }

  // Counts cells stored by repetition against kMaxRepeatedCells.
  void Spend(int64_t cells) {
    book_.repeated_ += cells;
    if (book_.repeated_ > kMaxRepeatedCells)
      Fail("repeated cells expand to more than " + std::to_string(kMaxRepeatedCells) + " values");
  }

  // --- columns and rows --------------------------------------------------------

  Role InGroup(std::string_view name, const std::vector<XmlAttribute>& attributes) {
    if (name == "table-row") {
      StartRow(attributes);
      return Role::kRow;
    }
    if (name == "table-column") {
      AddColumn(attributes);
    } else if (name == "table-row-group" || name == "table-header-rows" || name == "table-rows" ||
               name == "table-column-group" || name == "table-header-columns" || name == "table-columns") {
      return Role::kGroup;  // groups hold rows and columns as the table does
    }
    return Role::kOther;
  }

  // A column's default cell style, for the cells that name none.
  void AddColumn(const std::vector<XmlAttribute>& attributes) {
    int64_t repeat = Repeat(attributes, "number-columns-repeated", kMaxColumns + 1);
    std::optional<std::string_view> style = FindAttribute(attributes, "default-cell-style-name");
    if (style && columns_ < kMaxColumns && *style != "Default")
      column_styles_.push_back({columns_ + 1, std::min<int64_t>(columns_ + repeat, kMaxColumns), std::string(*style)});
    columns_ = std::min<int64_t>(columns_ + repeat, kMaxColumns);
  }

  const std::string* StyleOfColumn(int64_t column) const {
    auto it = std::upper_bound(column_styles_.begin(), column_styles_.end(), column,
                               [](int64_t c, const ColumnRun& s) { return c < s.first; });
    if (it == column_styles_.begin()) return nullptr;
    --it;
    return column <= it->last ? &it->style : nullptr;
  }

  void StartRow(const std::vector<XmlAttribute>& attributes) {
    row_repeat_ = Repeat(attributes, "number-rows-repeated", kMaxRows + 1);
    row_style_ = FindAttribute(attributes, "default-cell-style-name").value_or("");
    cells_.clear();
    column_ = 1;
  }

  // The row's cells, once for each of its repeats.
  void EndRow() {
    if (!cells_.empty()) {
      // A repeated row with values: each copy stored.
      if (row_repeat_ > 1) Spend(static_cast<int64_t>(cells_.size()) * (row_repeat_ - 1));
      for (int64_t r = 0; r < row_repeat_; ++r) {
        if (row_ + r > kMaxRows) book_.builder_.Put(static_cast<int32_t>(kMaxRows + 1), cells_[0].first, Value());
        for (const auto& [c, v] : cells_) book_.builder_.Put(static_cast<int32_t>(row_ + r), c, v);
      }
    }
    row_ = std::min<int64_t>(row_ + row_repeat_, kMaxRows + 1);
  }

  // --- cells -------------------------------------------------------------------

  Role InRow(std::string_view name, const std::vector<XmlAttribute>& attributes) {
    if (name == "table-cell") return StartCell(attributes);
    // Under a merge: empty, but it takes its columns.
    if (name == "covered-table-cell") column_ += Repeat(attributes, "number-columns-repeated", kMaxColumns + 1);
    return Role::kOther;
  }

  // A cell's start tag: what it says of the value, and its columns.
  Role StartCell(const std::vector<XmlAttribute>& attributes) {
    CellTag& tag = tag_;
    tag = CellTag();
    for (const XmlAttribute& a : attributes) {
      std::string_view n = a.name;
      if (n == "value-type") {
        if (a.value == "error") tag.error = true;
        else if (tag.type.empty()) tag.type = a.value;
      } else if (n == "value") {
        tag.value = a.value, tag.has_value = true;
      } else if (n == "date-value") {
        tag.date_value = a.value, tag.has_date = true;
      } else if (n == "time-value") {
        tag.time_value = a.value, tag.has_time = true;
      } else if (n == "boolean-value") {
        tag.boolean_value = a.value, tag.has_boolean = true;
      } else if (n == "string-value") {
        tag.string_value = a.value, tag.has_string = true;
      } else if (n == "style-name") {
        tag.style = a.value;
      } else if (n == "formula") {
        tag.formula = true;
      }
    }
    tag.repeat = Repeat(attributes, "number-columns-repeated", kMaxColumns + 1);
    cell_at_ = column_;
    column_ += tag.repeat;
    text_.clear();
    has_text_ = false;
    return tag.WantsText() ? Role::kTextCell : Role::kValueCell;
  }

  // A cell's end: its value at each of its columns.
  void EndCell() {
    CellTag& tag = tag_;
    const int64_t at = cell_at_;
    if (tag.style.empty()) {
      if (!row_style_.empty()) tag.style = row_style_;
      else if (const std::string* s = StyleOfColumn(at)) tag.style = *s;
    }
    Value value = CellValue(tag, at);
    if (value.is_empty()) return;  // however often repeated, to the grid's end and past it
    if (tag.repeat > 1) Spend(tag.repeat - 1);
    for (int64_t c = at; c < at + tag.repeat; ++c) {
      if (c > kMaxColumns)
        book_.builder_.Put(static_cast<int32_t>(std::min<int64_t>(row_, kMaxRows)), kMaxColumns + 1, Value());
      cells_.emplace_back(static_cast<int32_t>(c), value);
    }
  }

  Value CellValue(const CellTag& tag, int64_t column) {
    const std::string& text = text_;
    uint8_t code;
    if (tag.error) return Value::Error(ErrorFromText(text, &code) ? code : static_cast<uint8_t>(ErrorCode::kValue));
    // Writers that mark no error leave a failed formula's value 0 and show
    // the error: that is what a reader computing it again finds.
    if (tag.formula && tag.type != "string" && !text.empty() && text[0] == '#' && ErrorFromText(text, &code))
      return Value::Error(code);
    const std::string& type = tag.type;
    if (type.empty() || type == "string") {
      if (tag.has_string) return tag.string_value.empty() ? Value() : Value::Text(tag.string_value);
      return has_text_ && !text.empty() ? Value::Text(text) : Value();
    }
    if (type == "float" || type == "percentage" || type == "currency") {
      double d;
      if (!tag.has_value) CellFail(column, "a " + type + " cell without office:value");
      if (!ParseDouble(tag.value, &d)) CellFail(column, Quoted(tag.value) + " is not a number");
      if (type == "float" && !tag.style.empty() && book_.ShowsDate(tag.style)) return Value::Date(d + book_.null_date_);
      return Value::Number(d);
    }
    if (type == "date") {
      std::optional<double> serial = tag.has_date ? IsoDateSerial(tag.date_value) : std::nullopt;
      if (!serial) CellFail(column, Quoted(tag.date_value) + " is not a date");
      // An OpenDocument date counts the days from 1899-12-30 without the
      // 1900-02-29 of Excel's 1900 system; a .xls that LibreOffice writes
      // keeps that count, so dates before 1900-03-01 gain the missing day.
      return Value::Date(*serial < 60 ? *serial + 1 : *serial);
    }
    if (type == "time") {
      std::optional<double> days = tag.has_time ? DurationDays(tag.time_value) : std::nullopt;
      if (!days) CellFail(column, Quoted(tag.time_value) + " is not a time");
      return Value::Date(*days);
    }
    if (type == "boolean") {
      std::string_view b = tag.boolean_value;
      if (b == "true" || b == "1") return Value::Boolean(true);
      if (b == "false" || b == "0") return Value::Boolean(false);
      CellFail(column, Quoted(b) + " is not a boolean");
    }
    CellFail(column, "the value type " + Quoted(type) + " is unknown");
  }

  // --- text --------------------------------------------------------------------

  // A cell's paragraphs (text:p, text:h) joined with "\n"; other content
  // (annotations, frames) is passed over.
  Role InCell(std::string_view name) {
    if (name != "p" && name != "h") return Role::kOther;
    if (has_text_) text_.push_back('\n');
    has_text_ = true;
    paragraph_start_ = text_.size();
    return Role::kParagraph;
  }

  // Inside a paragraph. Its white space is kept as written, as LibreOffice
  // reads it (ODF would collapse it, but LibreOffice writes every space that
  // counts as text:s and reads the rest literally); text:s, text:tab and
  // text:line-break give their characters; spans, links and fields give
  // their text as the paragraph's.
  Role InParagraph(std::string_view name, const std::vector<XmlAttribute>& attributes) {
    if (name == "s") {
      AddSpaces(attributes);
    } else if (name == "tab") {
      text_.push_back('\t');
    } else if (name == "line-break") {
      text_.push_back('\n');
    } else if (name == "note" || name == "annotation" || name == "ruby-text" || name == "frame" ||
               name == "custom-shape") {
      // not part of the cell's text
    } else {
      return Role::kParagraph;
    }
    return Role::kOther;
  }

  void AddSpaces(const std::vector<XmlAttribute>& attributes) {
    int64_t count = 1;
    if (std::optional<std::string_view> c = FindAttribute(attributes, "c"); c && !ParseInt(*c, &count)) count = 1;
    const size_t written = text_.size() - paragraph_start_;
    size_t room = kMaxSpaces > written ? kMaxSpaces - written : 0;
    size_t spaces = static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(room)));
    if ((book_.spaces_ += spaces) > kMaxAllSpaces)
      Fail("text:s adds more than " + std::to_string(kMaxAllSpaces >> 20) + " MB of spaces to the texts");
    text_.append(spaces, ' ');
  }

  ContentReader& book_;
  const std::string sheet_name_;
  int base_ = 0;             // the table's depth
  std::vector<Role> roles_;  // by level under the table (0: the table)
  int skip_ = 0;             // the depth of the element passed over, 0 when none
  std::vector<ColumnRun> column_styles_;
  int64_t columns_ = 0;
  // The row being read: its first row, repeats, default cell style, the
  // column of the next cell, and its cells.
  int64_t row_ = 1, row_repeat_ = 1;
  std::string row_style_;
  int64_t column_ = 1;
  std::vector<std::pair<int32_t, Value>> cells_;
  // The cell being read: its tag, first column and text.
  CellTag tag_;
  int64_t cell_at_ = 1;
  std::string text_;
  bool has_text_ = false;  // a paragraph was met
  size_t paragraph_start_ = 0;
};

void ContentReader::ReadTable(XmlReader& xml) {
  std::string name = AttrOr(xml, "name");
  if (name.empty()) name = "Sheet" + std::to_string(builder_.sheet_count() + 1);
  builder_.BeginSheet(name);
  TableReader(*this, std::move(name)).Read(xml);
}

// What META-INF/manifest.xml says of the package: its own media type (on
// the "/" entry) and whether any part is encrypted. Empty when the
// manifest is absent or unreadable.
struct Manifest {
  std::string media_type;
  bool encrypted = false;
};

Manifest ReadManifest(ZipPackage& zip) {
  Manifest m;
  if (!zip.Has("META-INF/manifest.xml")) return m;
  try {
    PartXml part(zip, "META-INF/manifest.xml");
    XmlReader& xml = part.reader();
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() != XmlReader::Event::kStart) continue;
      if (xml.name() == "file-entry" && xml.Attr("full-path") == "/") m.media_type = AttrOr(xml, "media-type");
      if (xml.name() == "encryption-data") m.encrypted = true;
    }
  } catch (const FormatError&) {
  }
  return m;
}

void ReadPart(ZipPackage& zip, ContentReader& reader, std::string_view part, bool required) {
  if (!zip.Has(part)) {
    if (required) Fail("the package has no " + std::string(part) + " (not an OpenDocument spreadsheet?)");
    return;
  }
  PartXml xml(zip, part);
  reader.ReadDocument(xml.reader());
}

}  // namespace

std::unique_ptr<Workbook> ReadOds(std::string_view bytes, const ReadOptions&) {
  ZipPackage zip(bytes);
  if (!IsOdsPackage(zip)) Fail("the package is not an OpenDocument spreadsheet");
  if (ReadManifest(zip).encrypted)
    Fail("the spreadsheet is protected with a password and needs it to be opened; open it with its password "
         "and save it without one");
  ContentReader reader;
  ReadPart(zip, reader, "styles.xml", false);
  ReadPart(zip, reader, "content.xml", true);
  ReadPart(zip, reader, "settings.xml", false);
  return reader.Finish();
}

std::unique_ptr<Workbook> ReadFlatOds(std::string_view bytes, const ReadOptions&) {
  MemorySource source(bytes);
  XmlReader xml(source, "the document");
  ContentReader reader;
  reader.ReadDocument(xml);
  return reader.Finish();
}

bool IsOdsPackage(ZipPackage& zip) {
  if (zip.Has("mimetype")) {
    try {
      PartStream part = zip.Open("mimetype");
      char head[128];
      size_t n = 0, got;
      while (n < sizeof head && (got = part.Read(head + n, sizeof head - n)) > 0) n += got;
      std::string_view mime(head, n);
      while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\r' || mime.back() == '\n')) mime.remove_suffix(1);
      if (mime == kOdsMimeType) return true;
    } catch (const FormatError&) {
    }
  }
  return ReadManifest(zip).media_type == kOdsMimeType;
}

bool StartsAsOdsPackage(std::string_view bytes) {
  constexpr std::string_view kName = "mimetype";
  if (bytes.size() < 30 || bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return false;
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
  };
  size_t name_length = u16(26), extra = u16(28);
  if (u16(8) != 0 || name_length != kName.size()) return false;  // stored, as ODF requires
  size_t data = 30 + name_length + extra;
  return bytes.substr(30, name_length) == kName && data <= bytes.size() &&
         bytes.substr(data, kOdsMimeType.size()) == kOdsMimeType;
}

bool IsFlatOds(std::string_view bytes) {
  // Past a byte-order mark and blanks an XML document starts with "<".
  std::string_view head = bytes;
  size_t first = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  first = head.find_first_not_of(" \t\r\n", first);
  if (first == std::string_view::npos || head[first] != '<') return false;
  try {
    // Fed a little at a time, so that damage further on (which the reader
    // reports as soon as it parses it) is not met before the root.
    struct Trickle : ByteSource {
      std::string_view rest;
      size_t Read(char* buffer, size_t size) override {
        size_t n = std::min({size, rest.size(), size_t{64}});
        std::memcpy(buffer, rest.data(), n);
        rest.remove_prefix(n);
        return n;
      }
    } source;
    source.rest = head;
    XmlReader xml(source, "the document");
    while (xml.Next() != XmlReader::Event::kDone) {
      if (xml.event() != XmlReader::Event::kStart) continue;
      if (xml.depth() == 1) {
        if (xml.name() != "document" || xml.ns() != kOfficeNs) return false;
        if (std::optional<std::string_view> mime = xml.Attr("mimetype")) return *mime == kOdsMimeType;
      } else if (xml.depth() == 2 && xml.name() != "body") {
        xml.Skip();
      } else if (xml.depth() == 3) {
        return xml.name() == "spreadsheet";
      }
    }
  } catch (const FormatError&) {
    // The first bytes end inside the document, or it is no XML.
  }
  return false;
}

}  // namespace wolist::xl
