// OpenDocument reading: documents built here, each read both as a zip
// package (.ods) and as one flat XML document (.fods); repeats, sheets,
// settings; damaged files.
#include "spreadsheet/formats/odf/ods_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "spreadsheet/formats/open.h"
#include "spreadsheet/regional.h"
#include "spreadsheet/value.h"
#include "support/cell_values.h"
#include "support/file_bytes.h"
#include "support/support.h"

namespace wolist::xl {
namespace {

using test::At;
using test::Serial;

const char* kNs =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0")"
    R"( xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0")"
    R"( xmlns:xlink="http://www.w3.org/1999/xlink")"
    R"( xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0")";

// A document's parts: its tables, styles and settings.
struct Doc {
  explicit Doc(std::string t = "", std::string st = "", std::string se = "", std::string b = "")
      : tables(std::move(t)), styles(std::move(st)), settings(std::move(se)), before(std::move(b)) {}
  std::string tables;
  std::string styles;    // style:style and number:*-style elements
  std::string settings;  // config:config-item elements
  std::string before;    // office:spreadsheet's content before the tables
};

std::string Settings(const Doc& d) {
  if (d.settings.empty()) return "";
  return R"(<office:settings><config:config-item-set config:name="ooo:view-settings">)" + d.settings +
         "</config:config-item-set></office:settings>";
}

std::string Body(const Doc& d) {
  return "<office:automatic-styles>" + d.styles + "</office:automatic-styles><office:body><office:spreadsheet>" +
         d.before + d.tables + "</office:spreadsheet></office:body>";
}

std::string Flat(const Doc& d) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document") + kNs +
         " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">" +
         Settings(d) + Body(d) + "</office:document>";
}

std::string Manifest() {
  return R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest )"
         R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
         R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
         R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
}

std::map<std::string, std::string> Parts(const Doc& d) {
  std::map<std::string, std::string> parts = {
      {"mimetype", std::string(kOdsMimeType)},
      {"META-INF/manifest.xml", Manifest()},
      {"content.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content") + kNs +
                          " office:version=\"1.3\">" + Body(d) + "</office:document-content>"},
  };
  if (!d.settings.empty())
    parts["settings.xml"] = std::string("<?xml version=\"1.0\"?><office:document-settings") + kNs + ">" +
                            Settings(d) + "</office:document-settings>";
  return parts;
}

std::string Package(const Doc& d) { return test::Zip(Parts(d)); }

std::string Table(const std::string& name, const std::string& rows, const std::string& attrs = "") {
  return "<table:table table:name=\"" + name + "\"" + attrs + ">" + rows + "</table:table>";
}
std::string Row(const std::string& cells, const std::string& attrs = "") {
  return "<table:table-row" + attrs + ">" + cells + "</table:table-row>";
}

// The document with blank lines opening each table, which put its rows past
// the first piece the parser reads (from there on the events go straight
// to the reader's handler, not through the reader's queue).
Doc Padded(Doc d) {
  const std::string blank(100000, '\n');
  for (size_t at = d.tables.find("<table:table "); at != std::string::npos; at = d.tables.find("<table:table ", at)) {
    at = d.tables.find('>', at) + 1;
    d.tables.insert(at, blank);
  }
  return d;
}

// Both forms of a document, read through the file layer (sniffed by
// content), each as it is and padded.
std::vector<std::unique_ptr<Workbook>> ReadBoth(const Doc& d) {
  std::vector<std::unique_ptr<Workbook>> books;
  for (const Doc& form : {d, Padded(d)}) {
    books.push_back(ReadWorkbookBytes(Package(form), "t.ods"));
    books.push_back(ReadWorkbookBytes(Flat(form), "t.fods"));
  }
  return books;
}

constexpr const char* kDateStyles =
    R"(<number:date-style style:name="N37"><number:year/><number:text>/</number:text><number:month/></number:date-style>)"
    R"(<number:time-style style:name="N40"><number:hours/></number:time-style>)"
    R"(<number:number-style style:name="N2"><number:number number:decimal-places="2"/></number:number-style>)"
    R"(<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N37"/>)"
    R"(<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="ce1"/>)"
    R"(<style:style style:name="ce3" style:family="table-cell" style:data-style-name="N2"/>)"
    R"(<style:style style:name="ce4" style:family="table-cell" style:data-style-name="N40"/>)"
    R"(<number:text-style style:name="N50"><number:text-content/>)"
    R"(<style:map style:condition="value()&gt;=0" style:apply-style-name="N37"/></number:text-style>)"
    R"(<style:style style:name="ce5" style:family="table-cell" style:data-style-name="N50"/>)"
    R"(<number:boolean-style style:name="N99"><number:boolean/></number:boolean-style>)"
    R"(<style:style style:name="ce6" style:family="table-cell" style:data-style-name="N99"/>)";

TEST(OdsReader, CellValuesInBothForms) {
  struct Case {
    const char* what;
    std::string cell;  // one table:table-cell at A1
    Value want;
  };
  const Case cases[] = {
      {"float", R"(<table:table-cell office:value-type="float" office:value="12.5"><text:p>12,5</text:p></table:table-cell>)",
       Value::Number(12.5)},
      {"percentage", R"(<table:table-cell office:value-type="percentage" office:value="0.25"/>)", Value::Number(0.25)},
      {"currency", R"(<table:table-cell office:value-type="currency" office:currency="TWD" office:value="-1234.5"/>)",
       Value::Number(-1234.5)},
      {"date", R"(<table:table-cell office:value-type="date" office:date-value="2026-12-15"/>)",
       Value::Date(Serial(2026, 12, 15))},
      {"date and time", R"(<table:table-cell office:value-type="date" office:date-value="2026-12-15T10:30:00"/>)",
       Value::Date(Serial(2026, 12, 15, 10, 30))},
      {"time", R"(<table:table-cell office:value-type="time" office:time-value="PT12H30M00S"/>)",
       Value::Date(12.5 / 24)},
      {"time past a day", R"(<table:table-cell office:value-type="time" office:time-value="PT36H00M00S"/>)",
       Value::Date(1.5)},
      {"boolean", R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"/>)", Value::Boolean(true)},
      {"float with a date style", R"(<table:table-cell table:style-name="ce1" office:value-type="float" office:value="46371"/>)",
       Value::Date(46371)},
      {"date style from the parent", R"(<table:table-cell table:style-name="ce2" office:value-type="float" office:value="3"/>)",
       Value::Date(3)},
      {"float with a time style", R"(<table:table-cell table:style-name="ce4" office:value-type="float" office:value="0.5"/>)",
       Value::Date(0.5)},
      {"float with a style that maps to a date style",
       R"(<table:table-cell table:style-name="ce5" office:value-type="float" office:value="-2"/>)", Value::Date(-2)},
      {"float with a number style", R"(<table:table-cell table:style-name="ce3" office:value-type="float" office:value="3"/>)",
       Value::Number(3)},
      {"string value wins", R"(<table:table-cell office:value-type="string" office:string-value="a&#13;&#10;b"><text:p>shown</text:p></table:table-cell>)",
       Value::Text("a\r\nb")},
      {"spaces, tab, line break, span, link",
       R"(<table:table-cell office:value-type="string"><text:p>a<text:s text:c="3"/>b<text:tab/>c<text:line-break/>)"
       R"(d <text:span text:style-name="T1">e</text:span><text:s/><text:a xlink:href="x">f</text:a></text:p></table:table-cell>)",
       Value::Text("a   b\tc\nd e f")},
      {"white space as written", "<table:table-cell office:value-type=\"string\"><text:p>  a \n b </text:p></table:table-cell>",
       Value::Text("  a \n b ")},
      {"paragraphs joined with LF",
       R"(<table:table-cell office:value-type="string"><text:p>x</text:p><text:h>y</text:h><text:p/></table:table-cell>)",
       Value::Text("x\ny\n")},
      {"annotation left out",
       R"(<table:table-cell office:value-type="string"><office:annotation><text:p>note</text:p></office:annotation>)"
       R"(<text:p>v</text:p></table:table-cell>)",
       Value::Text("v")},
      {"no value type", R"(<table:table-cell><text:p>plain</text:p></table:table-cell>)", Value::Text("plain")},
      {"error", R"(<table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0" )"
                R"(calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>)",
       Value::Error(static_cast<uint8_t>(ErrorCode::kDiv0))},
      {"formula result", R"(<table:table-cell table:formula="of:=[.B1]*2" office:value-type="float" office:value="4"/>)",
       Value::Number(4)},
      {"CJK text", R"(<table:table-cell office:value-type="string"><text:p>品名</text:p></table:table-cell>)",
       Value::Text("品名")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d{Table("S", Row(c.cell + R"(<table:table-cell table:number-columns-repeated="16383"/>)")), kDateStyles};
    for (const auto& wb : ReadBoth(d)) {
      EXPECT_TRUE(At(*wb, 0, 1, 1) == c.want) << ValueAsText(At(*wb, 0, 1, 1), Regional());
      EXPECT_EQ(wb->sheets()[0]->CellCount(), 1u);
    }
  }
}

TEST(OdsReader, RepeatsCoveredCellsAndGroups) {
  const std::string v7 = R"(<table:table-cell office:value-type="float" office:value="7"/>)";
  const std::string rows =
      Row(R"(<table:table-cell office:value-type="float" office:value="7" table:number-columns-repeated="3"/>)"
          R"(<table:table-cell table:number-columns-repeated="2"/>)"
          R"(<table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell>)"
          R"(<table:covered-table-cell table:number-columns-repeated="2"/>)"
          R"(<table:table-cell office:value-type="string"><text:p>b</text:p></table:table-cell>)") +
      Row("<table:table-cell/>", R"( table:number-rows-repeated="3")") +
      "<table:table-row-group><table:table-header-rows>" + Row(v7 + v7, R"( table:number-rows-repeated="2")") +
      "</table:table-header-rows></table:table-row-group>" +
      Row(R"(<table:table-cell table:number-columns-repeated="16384"/>)", R"( table:number-rows-repeated="1048570")");
  for (const auto& wb : ReadBoth(Doc{Table("S", "<table:table-column table:number-columns-repeated=\"16384\"/>" + rows)})) {
    const Worksheet& ws = *wb->sheets()[0];
    for (int32_t c = 1; c <= 3; ++c) EXPECT_TRUE(At(*wb, 0, 1, c) == Value::Number(7)) << c;
    EXPECT_TRUE(At(*wb, 0, 1, 6) == Value::Text("a"));
    EXPECT_TRUE(At(*wb, 0, 1, 9) == Value::Text("b"));  // after two covered cells
    for (int32_t r = 5; r <= 6; ++r)
      for (int32_t c = 1; c <= 2; ++c) EXPECT_TRUE(At(*wb, 0, r, c) == Value::Number(7)) << r << "," << c;
    EXPECT_EQ(ws.CellCount(), 9u);
  }
}

// The empty tail LibreOffice writes to the grid's end, and beyond it: cut
// there, never expanded.
TEST(OdsReader, EmptyRepeatsPastTheGridCostNothing) {
  const std::string rows =
      Row(R"(<table:table-cell office:value-type="float" office:value="1"/>)"
          R"(<table:table-cell table:style-name="ce3" table:number-columns-repeated="99999999"/>)") +
      Row(R"(<table:table-cell table:number-columns-repeated="1000000"/>)", R"( table:number-rows-repeated="1048575")") +
      Row(R"(<table:table-cell table:number-columns-repeated="16384"/>)", R"( table:number-rows-repeated="99999999999999999999")");
  Doc d{Table("S", rows) + Table("T", Row(R"(<table:table-cell office:value-type="float" office:value="2"/>)")), kDateStyles};
  for (const auto& wb : ReadBoth(d)) {
    EXPECT_EQ(wb->sheets()[0]->rows().size(), 1u);  // no row kept for the empty ones
    EXPECT_EQ(wb->sheets()[0]->CellCount(), 1u);
    EXPECT_TRUE(At(*wb, 1, 1, 1) == Value::Number(2));
  }
}

TEST(OdsReader, SheetsInOrderHiddenOnesTooAndTheActiveOne) {
  Doc d{Table("First", "") + Table("隱藏", "", R"( table:style-name="ta2")") + Table("Third", ""),
        R"(<style:style style:name="ta2" style:family="table"><style:table-properties table:display="false"/></style:style>)",
        R"(<config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>)"
        R"(<config:config-item config:name="ActiveTable" config:type="string">Third</config:config-item>)"
        R"(</config:config-item-map-entry></config:config-item-map-indexed>)"};
  for (const auto& wb : ReadBoth(d)) {
    ASSERT_EQ(wb->sheets().size(), 3u);
    EXPECT_EQ(wb->sheets()[0]->name(), "First");
    EXPECT_EQ(wb->sheets()[1]->name(), "隱藏");
    EXPECT_EQ(wb->sheets()[2]->name(), "Third");
    EXPECT_EQ(wb->active_sheet, 2u);
  }
}

// A float under a date style counts from the document's null date.
TEST(OdsReader, NullDateMovesFloatDatesOnly) {
  Doc d{Table("S", Row(R"(<table:table-cell table:style-name="ce1" office:value-type="float" office:value="1"/>)"
                       R"(<table:table-cell office:value-type="date" office:date-value="1904-01-02"/>)")),
        kDateStyles, "",
        R"(<table:calculation-settings><table:null-date table:date-value="1904-01-01"/></table:calculation-settings>)"};
  for (const auto& wb : ReadBoth(d)) {
    EXPECT_TRUE(At(*wb, 0, 1, 1) == Value::Date(Serial(1904, 1, 2)));
    EXPECT_TRUE(At(*wb, 0, 1, 2) == Value::Date(Serial(1904, 1, 2)));
  }
}

// LibreOffice saves a document as .xls; each cell reads from the .xls as it
// reads from the document. Dates and booleans carry their data styles, as
// LibreOffice writes them (without one it keeps only the number); tabs and
// line breaks in a paragraph are left out (LibreOffice drops them).
TEST(OdsReader, CellsReadAsLibreOfficesXlsOfThem) {
  if (std::string why = test::Missing({"soffice"}); !why.empty()) GTEST_SKIP() << why;
  const std::string cells =
      R"(<table:table-cell office:value-type="float" office:value="12.5"/>)"
      R"(<table:table-cell office:value-type="percentage" office:value="0.25"/>)"
      R"(<table:table-cell office:value-type="currency" office:currency="TWD" office:value="-1234.5"/>)"
      R"(<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2026-12-15T10:30:00"/>)"
      R"(<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="1900-01-05"/>)"
      R"(<table:table-cell table:style-name="ce4" office:value-type="time" office:time-value="PT12H30M00S"/>)"
      R"(<table:table-cell table:style-name="ce1" office:value-type="float" office:value="46371"/>)"
      R"(<table:table-cell table:style-name="ce6" office:value-type="boolean" office:boolean-value="false"/>)"
      R"(<table:table-cell office:value-type="string"><text:p>a<text:s text:c="3"/>b <text:span>c</text:span></text:p>)"
      R"(<text:p>第二段</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type="float" office:value="7" table:number-columns-repeated="2"/>)"
      R"(<table:table-cell/><table:covered-table-cell/>)"
      R"(<table:table-cell office:value-type="string"><text:p>  spaced  </text:p></table:table-cell>)";
  test::TempDir dir;
  const std::string fods = dir.File("cells.fods");
  test::WriteFile(fods, Flat(Doc{Table("S", Row(cells) + Row(cells, R"( table:number-rows-repeated="2")")), kDateStyles}));
  const std::string xls = test::SofficeConvert(fods, "xls", dir.path(), "xls");
  ASSERT_FALSE(xls.empty());
  const auto ours = ReadWorkbookFile(fods);
  const auto theirs = ReadWorkbookFile(xls);
  const Worksheet& a = *ours->sheets()[0];
  const Worksheet& b = *theirs->sheets()[0];
  EXPECT_EQ(a.CellCount(), 3u * 12);
  EXPECT_EQ(a.CellCount(), b.CellCount());
  for (const xl::Row& row : b.rows()) {
    for (const Cell& cell : row.cells) {
      SCOPED_TRACE(CellReference(row.row, cell.column));
      EXPECT_TRUE(At(*ours, 0, row.row, cell.column) == cell.value)
          << ValueAsText(At(*ours, 0, row.row, cell.column), Regional()) << " | " << ValueAsText(cell.value, Regional());
    }
  }
}

// A cell without a style of its own takes its row's default, else its
// column's.
TEST(OdsReader, DefaultCellStylesOfRowsAndColumns) {
  const std::string f5 = R"(<table:table-cell office:value-type="float" office:value="5"/>)";
  Doc d{Table("S", R"(<table:table-column table:default-cell-style-name="ce3"/>)"
                   R"(<table:table-column table:number-columns-repeated="2" table:default-cell-style-name="ce1"/>)" +
                       Row(f5 + f5 + f5 + f5) + Row(f5 + f5, R"( table:default-cell-style-name="ce3")")),
        kDateStyles};
  for (const auto& wb : ReadBoth(d)) {
    EXPECT_TRUE(At(*wb, 0, 1, 1) == Value::Number(5));
    EXPECT_TRUE(At(*wb, 0, 1, 2) == Value::Date(5));
    EXPECT_TRUE(At(*wb, 0, 1, 3) == Value::Date(5));
    EXPECT_TRUE(At(*wb, 0, 1, 4) == Value::Number(5));
    EXPECT_TRUE(At(*wb, 0, 2, 2) == Value::Number(5));
  }
}

TEST(OdsReader, KindsAreToldByContent) {
  Doc d{Table("S", "")};
  EXPECT_EQ(SniffFileKind(Package(d)), FileKind::kOds);
  EXPECT_EQ(SniffFileKind(Flat(d)), FileKind::kFlatOds);
  // Without a mimetype part the manifest tells.
  std::map<std::string, std::string> parts = Parts(d);
  parts.erase("mimetype");
  EXPECT_EQ(SniffFileKind(test::Zip(parts)), FileKind::kOds);
  // Without office:mimetype the body tells; a text document is none.
  std::string flat = Flat(d);
  flat.erase(flat.find(" office:mimetype"), std::string(" office:mimetype=\"\"").size() + kOdsMimeType.size());
  EXPECT_EQ(SniffFileKind(flat), FileKind::kFlatOds);
  std::string text = flat;
  text.replace(text.find("office:spreadsheet>"), 19, "office:text>");
  text.replace(text.find("office:spreadsheet>"), 19, "office:text>");
  EXPECT_NE(SniffFileKind(text), FileKind::kFlatOds);
  // A text document's package is a zip of another kind.
  parts = Parts(d);
  parts["mimetype"] = "application/vnd.oasis.opendocument.text";
  parts.erase("META-INF/manifest.xml");
  EXPECT_EQ(SniffFileKind(test::Zip(parts)), FileKind::kZipOther);
  EXPECT_EQ(KindName(FileKind::kOds), "an OpenDocument spreadsheet (.ods)");
}

TEST(OdsReader, DamagedFilesGiveClearErrors) {
  const std::string ok_cell = R"(<table:table-cell office:value-type="float" office:value="1"/>)";
  Doc good{Table("S", Row(ok_cell))};
  std::map<std::string, std::string> no_content = Parts(good);
  no_content.erase("content.xml");
  std::map<std::string, std::string> broken = Parts(good);
  broken["content.xml"].resize(broken["content.xml"].size() - 30);
  const std::string package = Package(good);
  std::map<std::string, std::string> encrypted = Parts(good);
  encrypted["META-INF/manifest.xml"].insert(encrypted["META-INF/manifest.xml"].find("</manifest:manifest>"),
                                            "<manifest:file-entry manifest:full-path=\"settings.xml\">"
                                            "<manifest:encryption-data/></manifest:file-entry>");
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"content.xml cut short", test::Zip(broken), "part 'content.xml', line 1: "},
      {"encrypted", test::Zip(encrypted), "protected with a password"},
      {"damage in a flat document", Flat(good).insert(Flat(good).find("</office:spreadsheet>"), "<a></b>"),
       "the document, line 2: not well-formed XML (mismatched tag)"},
      {"no content.xml", test::Zip(no_content), "the package has no content.xml"},
      {"package cut short", package.substr(0, package.size() / 2), "Cannot open 'f': "},
      {"not a number", Flat(Doc{Table("S", Row(ok_cell + R"(<table:table-cell office:value-type="float" office:value="x"/>)"))}),
       "sheet 'S', cell B1: 'x' is not a number"},
      {"a failure past the parser's first piece, with its line",
       Flat(Padded(Doc{Table("S", "\n" + Row(ok_cell + R"(<table:table-cell office:value-type="float" office:value="x"/>)"))})),
       "the document, line 100003: sheet 'S', cell B1: 'x' is not a number"},
      {"not a date", Flat(Doc{Table("S", Row(R"(<table:table-cell office:value-type="date" office:date-value="soon"/>)"))}),
       "sheet 'S', cell A1: 'soon' is not a date"},
      {"not a time", Flat(Doc{Table("S", Row(R"(<table:table-cell office:value-type="time" office:time-value="P1Y"/>)"))}),
       "cell A1: 'P1Y' is not a time"},
      {"bad repeat", Flat(Doc{Table("S", Row("<table:table-cell table:number-columns-repeated=\"-2\"/>"))}),
       "table:number-columns-repeated '-2' is not a count"},
      {"no repeat", Flat(Doc{Table("S", Row("<table:table-cell/>", " table:number-rows-repeated=\"0\""))}),
       "table:number-rows-repeated '0' is not a count"},
      {"value past the grid",
       Flat(Doc{Table("S", Row("<table:table-cell table:number-columns-repeated=\"16384\"/>" + ok_cell))}), "'S'"},
      {"repeats beyond reason",
       Flat(Doc{Table("S", Row(R"(<table:table-cell office:value-type="float" office:value="1" )"
                               R"(table:number-columns-repeated="16384"/>)",
                               R"( table:number-rows-repeated="1048576")"))}),
       "repeated cells expand to more than " + std::to_string(kMaxRepeatedCells) + " values"},
      {"no tables", Flat(Doc{}), "the workbook has no worksheets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadWorkbookBytes(c.bytes, "f");
      ADD_FAILURE() << "read";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot open 'f': "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace wolist::xl
