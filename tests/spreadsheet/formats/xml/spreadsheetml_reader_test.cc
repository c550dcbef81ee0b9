// The Excel 2003 XML Spreadsheet: each feature on a small document built
// here (positions, merges, types, rich text, number formats, sheets, the
// encodings), the sniff, and damaged documents refused with their cause.
#include "spreadsheet/formats/xml/spreadsheetml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "spreadsheet/formats/errors.h"
#include "spreadsheet/formats/open.h"
#include "spreadsheet/value.h"

namespace wolist::xl {
namespace {

const std::string kProlog =
    "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
    " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n";

// A workbook of one sheet "S" with these styles and table rows.
std::string Book(const std::string& rows, const std::string& styles = "") {
  return kProlog + "<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"><Font ss:FontName=\"Arial\"/></Style>" +
         styles + "</Styles>\n<Worksheet ss:Name=\"S\"><Table>" + rows + "</Table></Worksheet></Workbook>\n";
}

std::string Describe(const Value& v) {
  switch (v.type()) {
    case ValueType::kEmpty: return "empty";
    case ValueType::kText: return "'" + std::string(v.text()) + "'";
    case ValueType::kNumber: return NumberAsText(v.number());
    case ValueType::kBoolean: return v.boolean() ? "TRUE" : "FALSE";
    case ValueType::kDate: return "date " + NumberAsText(v.number());
    case ValueType::kError: return std::string(ErrorText(v.error_code()));
  }
  return "?";
}

// The cells of a sheet: "A1=1 B1='x' C3=date 46371".
std::string Cells(const Worksheet& ws) {
  std::string out;
  for (const Row& r : ws.rows())
    for (const Cell& c : r.cells) out += (out.empty() ? "" : " ") + CellReference(r.row, c.column) + "=" + Describe(c.value);
  return out;
}

// Rows after blank lines, which put them past the first piece the parser
// reads (from there on the events go straight to the reader's handler, not
// through the reader's queue).
const std::string kBlank(100000, '\n');
std::string Padded(const std::string& rows) { return kBlank + rows; }

std::string Num(const char* n) { return std::string("<Cell><Data ss:Type=\"Number\">") + n + "</Data></Cell>"; }

TEST(SpreadsheetMl, CellsTakeTheirPlacesAndValues) {
  struct Case {
    const char* what;
    std::string rows, styles, cells;
  } cases[] = {
      {"index gaps in rows and cells",
       "<Row>" + Num("1") + "<Cell ss:Index=\"4\"><Data ss:Type=\"Number\">4</Data></Cell>" + Num("5") +
           "</Row><Row ss:Index=\"5\">" + Num("6") + "</Row><Row>" + Num("7") + "</Row>",
       "", "A1=1 D1=4 E1=5 A5=6 A6=7"},
      {"a row's span moves the next row past it",
       "<Row ss:Span=\"2\"/><Row>" + Num("1") + "</Row><Row ss:Index=\"9\" ss:Span=\"0\"/><Row>" + Num("2") + "</Row>",
       "", "A4=1 A10=2"},
      {"merges: the next cell after the merge, covered cells empty",
       "<Row><Cell ss:MergeAcross=\"2\" ss:MergeDown=\"1\"><Data ss:Type=\"String\">a</Data></Cell>"
       "<Cell><Data ss:Type=\"String\">b</Data></Cell><Cell ss:MergeDown=\"1\"><Data ss:Type=\"String\">c</Data></Cell>"
       "</Row><Row><Cell><Data ss:Type=\"String\">covered</Data></Cell><Cell ss:Index=\"4\"><Data ss:Type=\"String\">"
       "f</Data></Cell><Cell><Data ss:Type=\"Number\">0</Data></Cell><Cell><Data ss:Type=\"String\">g</Data></Cell>"
       "</Row><Row><Cell ss:Index=\"2\" ss:MergeAcross=\"1\"><Data ss:Type=\"String\">d</Data></Cell>"
       "<Cell><Data ss:Type=\"String\">e</Data></Cell></Row>",
       "", "A1='a' D1='b' E1='c' D2='f' F2='g' B3='d' D3='e'"},
      {"every data type",
       "<Row><Cell><Data ss:Type=\"Number\">-1.5E3</Data></Cell><Cell><Data ss:Type=\"String\"> two  words </Data></Cell>"
       "<Cell><Data ss:Type=\"DateTime\">2026-12-15T00:00:00.000</Data></Cell>"
       "<Cell><Data ss:Type=\"DateTime\">\n 1899-12-31T12:00:00.000 </Data></Cell>"
       "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell><Cell><Data ss:Type=\"Boolean\">0</Data></Cell>"
       "<Cell><Data ss:Type=\"Error\">#N/A</Data></Cell><Cell><Data ss:Type=\"Error\">#DIV/0!</Data></Cell>"
       "<Cell ss:Formula=\"=R1C1*2\"><Data ss:Type=\"Number\">-3000</Data></Cell>"
       "<Cell><Data ss:Type=\"String\">line&#10;next</Data></Cell></Row>",
       "",
       "A1=-1500 B1=' two  words ' C1=date 46371 D1=date 0.5 E1=TRUE F1=FALSE G1=#N/A H1=#DIV/0! I1=-3000 "
       "J1='line\nnext'"},
      {"rich text: the runs' texts joined; a comment's text is no value",
       "<Row><Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\"><B>Bo</B><I>ld</I> "
       "<Font html:Color=\"#FF0000\">red<U>!</U></Font></ss:Data><Comment ss:Author=\"me\"><ss:Data>"
       "<B>note</B></ss:Data></Comment></Cell><Cell><Comment><ss:Data>only a note</ss:Data></Comment></Cell></Row>",
       "", "A1='Bold red!'"},
      {"number formats: named, coded, inherited, of the row and column",
       "<Column ss:Index=\"6\" ss:StyleID=\"date\" ss:Span=\"1\"/>"
       "<Row><Cell ss:StyleID=\"short\"><Data ss:Type=\"Number\">46371</Data></Cell>"
       "<Cell ss:StyleID=\"general\"><Data ss:Type=\"Number\">46371.5</Data></Cell>"
       "<Cell ss:StyleID=\"fixed\"><Data ss:Type=\"Number\">46371</Data></Cell>"
       "<Cell ss:StyleID=\"child\"><Data ss:Type=\"Number\">46371</Data></Cell>"
       "<Cell ss:StyleID=\"percent\"><Data ss:Type=\"DateTime\">2026-12-15T00:00:00.000</Data></Cell>"
       "<Cell><Data ss:Type=\"Number\">46371</Data></Cell><Cell><Data ss:Type=\"Number\">46372</Data></Cell>"
       "<Cell><Data ss:Type=\"Number\">1</Data></Cell><Cell ss:StyleID=\"text\"><Data ss:Type=\"Number\">2</Data></Cell>"
       "</Row><Row ss:StyleID=\"date\">" + Num("46373") + "<Cell ss:Index=\"6\" ss:StyleID=\"fixed\">"
       "<Data ss:Type=\"Number\">3</Data></Cell></Row>",
       "<Style ss:ID=\"short\"><NumberFormat ss:Format=\"Short Date\"/></Style>"
       "<Style ss:ID=\"general\"><NumberFormat ss:Format=\"General Date\"/></Style>"
       "<Style ss:ID=\"fixed\"><NumberFormat ss:Format=\"Fixed\"/></Style>"
       "<Style ss:ID=\"date\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd;@\"/></Style>"
       "<Style ss:ID=\"child\" ss:Parent=\"date\"><Font ss:Bold=\"1\"/></Style>"
       "<Style ss:ID=\"percent\"><NumberFormat ss:Format=\"Percent\"/></Style>"
       "<Style ss:ID=\"text\"><NumberFormat ss:Format=\"@\"/></Style>",
       "A1=date 46371 B1=date 46371.5 C1=46371 D1=date 46371 E1=date 46371 F1=date 46371 G1=date 46372 H1=1 I1=2 "
       "A2=date 46373 F2=3"},
      {"a cell without data stays when it has a style of its own",
       "<Row><Cell ss:StyleID=\"fixed\"/><Cell/><Cell><Data ss:Type=\"String\"></Data></Cell></Row>",
       "<Style ss:ID=\"fixed\"><NumberFormat ss:Format=\"Fixed\"/></Style>", "A1=empty C1=''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& rows : {c.rows, Padded(c.rows)}) {
      std::unique_ptr<Workbook> wb = ReadSpreadsheetMl(Book(rows, c.styles));
      ASSERT_EQ(wb->sheets().size(), 1u);
      EXPECT_EQ(Cells(*wb->sheets()[0]), c.cells);
    }
  }
}

TEST(SpreadsheetMl, StylesGiveFontsAndFormats) {
  std::unique_ptr<Workbook> wb = ReadSpreadsheetMl(
      kProlog +
      "<Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"><Font ss:FontName=\"PMingLiU\" ss:Size=\"12\"/></Style>"
      "<Style ss:ID=\"b\"><Font ss:Bold=\"1\" ss:Italic=\"1\" ss:Underline=\"Single\"/>"
      "<NumberFormat ss:Format=\"0.000\"/></Style></Styles>"
      "<Worksheet ss:Name=\"S\"><Table><Row>" + Num("1") +
      "<Cell ss:StyleID=\"b\"><Data ss:Type=\"Number\">2</Data></Cell></Row></Table></Worksheet></Workbook>");
  EXPECT_EQ(wb->fonts[0].name, "PMingLiU");
  EXPECT_EQ(wb->fonts[0].height, 240);
  const Worksheet& ws = *wb->sheets()[0];
  EXPECT_EQ(ws.Find(1, 1)->style, 0u);
  const Style& b = wb->styles[ws.Find(1, 2)->style];
  EXPECT_EQ(b.number_format, "0.000");
  const Font& f = wb->fonts[b.font];
  EXPECT_EQ(f.name, "PMingLiU");  // from the Default style
  EXPECT_EQ(f.height, 240);
  EXPECT_EQ(f.weight, 700);
  EXPECT_TRUE(f.italic);
  EXPECT_EQ(f.underline, 1);
}

TEST(SpreadsheetMl, SheetsKeepTheirOrderNamesAndTheActiveOne) {
  auto sheet = [](const std::string& attrs, const std::string& text, const std::string& options) {
    return "<Worksheet" + attrs + "><Table><Row><Cell><Data ss:Type=\"String\">" + text +
           "</Data></Cell></Row></Table><WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">" +
           options + "</WorksheetOptions></Worksheet>";
  };
  const std::string doc =
      kProlog + "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><ActiveSheet>2</ActiveSheet>"
      "<FirstVisibleSheet>1</FirstVisibleSheet></ExcelWorkbook>" +
      sheet(" ss:Name=\"\xE7\x94\x9F\xE7\x94\xA2\"", "one", "<Visible>SheetHidden</Visible>") +
      sheet(" ss:Name=\"B\"", "two", "<Visible>SheetVeryHidden</Visible>") +
      sheet(" ss:Name=\"C\"", "three",
            "<Selected/><Panes><Pane><Number>3</Number><ActiveRow>4</ActiveRow><ActiveCol>2</ActiveCol></Pane></Panes>"
            "<PageSetup><Layout x:Orientation=\"Landscape\"/></PageSetup>") +
      sheet("", "four", "") + "</Workbook>";
  std::unique_ptr<Workbook> wb = ReadWorkbookBytes(doc, "export.xls");
  ASSERT_EQ(wb->sheets().size(), 4u);
  const char* names[] = {"\xE7\x94\x9F\xE7\x94\xA2", "B", "C", "Sheet4"};
  const char* texts[] = {"'one'", "'two'", "'three'", "'four'"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(wb->sheets()[i]->name(), names[i]);
    EXPECT_EQ(Cells(*wb->sheets()[i]), std::string("A1=") + texts[i]);
  }
  EXPECT_EQ(wb->active_sheet, 2u);
  const Worksheet& c = *wb->sheets()[2];
  EXPECT_TRUE(c.tab_selected);
  EXPECT_EQ(c.selection, (CellRange{5, 3, 5, 3}));
  EXPECT_EQ(c.page_setup.orientation, 2);
}

TEST(SpreadsheetMl, The1904DateSystemMovesNumbersNotDates) {
  std::unique_ptr<Workbook> wb = ReadSpreadsheetMl(
      kProlog + "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><Date1904/></ExcelWorkbook>"
      "<Styles><Style ss:ID=\"d\"><NumberFormat ss:Format=\"Short Date\"/></Style></Styles>"
      "<Worksheet ss:Name=\"S\"><Table><Row><Cell ss:StyleID=\"d\"><Data ss:Type=\"Number\">1</Data></Cell>"
      "<Cell ss:StyleID=\"d\"><Data ss:Type=\"DateTime\">1904-01-02T00:00:00.000</Data></Cell>" + Num("1") +
      "</Row></Table></Worksheet></Workbook>");
  EXPECT_EQ(Cells(*wb->sheets()[0]), "A1=date 1463 B1=date 1463 C1=1");
}

TEST(SpreadsheetMl, EncodingsTheDeclarationNames) {
  // "工單" as the document's own encoding writes it.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"Big5", "\xA4\x75\xB3\xE6"},
      {"UTF-8", "\xE5\xB7\xA5\xE5\x96\xAE"},
  };
  const std::string expected = "\xE5\xB7\xA5\xE5\x96\xAE";
  for (const Case& c : cases) {
    std::string doc = Book("<Row><Cell><Data ss:Type=\"String\">" + c.bytes + "</Data></Cell></Row>");
    doc.replace(0, doc.find("?>"), std::string("<?xml version=\"1.0\" encoding=\"") + c.what + "\"");
    doc.replace(doc.find("ss:Name=\"S\""), 11, "ss:Name=\"" + c.bytes + "\"");
    std::unique_ptr<Workbook> wb = ReadWorkbookBytes(doc, "big5.xls");
    EXPECT_EQ(wb->sheets()[0]->name(), expected) << c.what;
    EXPECT_EQ(Cells(*wb->sheets()[0]), "A1='" + expected + "'") << c.what;
  }
  // UTF-16LE with its mark, as .NET writers save it.
  const std::string utf8 = Book("<Row><Cell><Data ss:Type=\"String\">\xE4\xB8\xAD</Data></Cell></Row>");
  std::string utf16 = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8.compare(i, 3, "\xE4\xB8\xAD") == 0) {
      utf16 += "-N";  // U+4E2D
      i += 2;
    } else {
      utf16 += utf8[i];
      utf16 += '\0';
    }
  }
  EXPECT_EQ(SniffFileKind(utf16), FileKind::kSpreadsheetMl);
  EXPECT_EQ(Cells(*ReadWorkbookBytes(utf16, "utf16.xls")->sheets()[0]), "A1='\xE4\xB8\xAD'");
}

TEST(SpreadsheetMl, TheSniffKnowsTheRootOrTheInstruction) {
  const std::string ns = "urn:schemas-microsoft-com:office:spreadsheet";
  struct Case {
    std::string start;
    bool expected;
  } cases[] = {
      {kProlog, true},
      {"<?xml version=\"1.0\"?>\r\n<Workbook xmlns=\"" + ns + "\" xmlns:x=\"y\">", true},
      {"\xEF\xBB\xBF  <!-- exported --><ss:Workbook xmlns:ss='" + ns + "'>", true},
      {"<?mso-application progid=\"Excel.Sheet\"?><Book/>", true},
      {"<?xml version=\"1.0\"?><Workbook xmlns=\"urn:other\">", false},
      {"<?xml version=\"1.0\"?><ss:Workbook xmlns=\"" + ns + "\">", false},  // the prefix is unbound
      {"<?mso-application progid=\"Word.Document\"?><w:wordDocument>", false},
      {"<?xml version=\"1.0\"?><office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">",
       false},
      {"<html><body><table>", false},
      {"Workbook", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeSpreadsheetMl(c.start), c.expected) << c.start;
  EXPECT_EQ(SniffFileKind(kProlog), FileKind::kSpreadsheetMl);
  EXPECT_EQ(KindName(FileKind::kSpreadsheetMl), "an Excel 2003 XML Spreadsheet");
}

TEST(SpreadsheetMl, DamagedDocumentsAreRefusedWithTheirCause) {
  const std::string good = Book("<Row>" + Num("1") + "</Row>");
  struct Case {
    const char* what;
    std::string doc, message;
  } cases[] = {
      {"cut short", good.substr(0, good.find("</Table>")),
       "Cannot open 'x.xls': the Excel 2003 XML Spreadsheet, line 7: not well-formed XML (no element found)"},
      {"a tag broken", Book("<Row><Cell></Row>"),
       "Cannot open 'x.xls': the Excel 2003 XML Spreadsheet, line 7: not well-formed XML (mismatched tag)"},
      {"a number that is none", Book("<Row><Cell ss:Index=\"3\"><Data ss:Type=\"Number\">1,5</Data></Cell></Row>"),
       "Cannot open 'x.xls': the Excel 2003 XML Spreadsheet, line 7: sheet 'S', cell C1: '1,5' is not a number"},
      {"a date that is none", Book("<Row><Cell><Data ss:Type=\"DateTime\">15.12.2026</Data></Cell></Row>"),
       "Cannot open 'x.xls': the Excel 2003 XML Spreadsheet, line 7: sheet 'S', cell A1: '15.12.2026' is not a "
       "date (as 2026-12-15T00:00:00.000)"},
      {"an index outside the grid", Book("<Row ss:Index=\"0\"/>"),
       "Cannot open 'x.xls': the Excel 2003 XML Spreadsheet, line 7: Row has Index='0', not a number from 1 to "
       "1048576"},
      {"a cell past the grid", Book("<Row><Cell ss:Index=\"16384\" ss:MergeAcross=\"1\"/>" + Num("1") + "</Row>"),
       "Cannot open 'x.xls': sheet 'S': row 1, column 16386 is outside the grid (it ends at XFD1048576)"},
      {"no worksheet", kProlog + "</Workbook>", "Cannot open 'x.xls': the workbook has no worksheets"},
  };
  for (const Case& c : cases) {
    try {
      ReadWorkbookBytes(c.doc, "x.xls");
      ADD_FAILURE() << c.what << ": read";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    // The same failure past the parser's first piece names its own line.
    std::string doc = c.doc, message = c.message;
    if (size_t table = doc.find("<Table>"); table != std::string::npos) doc.insert(table + 7, kBlank);
    if (size_t line = message.find("line 7:"); line != std::string::npos) message.replace(line, 6, "line 100007");
    try {
      ReadWorkbookBytes(doc, "x.xls");
      ADD_FAILURE() << c.what << ", padded: read";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), message) << c.what << ", padded";
    }
  }
}

}  // namespace
}  // namespace wolist::xl
