// The barcode workbook as programs that nobody here wrote read it:
// python3-xlrd (values, fonts, sheet names) and LibreOffice (printing).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "barcode/barcode_build.h"
#include "barcode/barcode_support.h"
#include "support/support.h"

namespace wolist::test {
namespace {

// Renders sheets 1 to 3 as barcode_support.h does, one line per row, a
// blank line between sheets; then the sheet names and the active sheet.
constexpr const char* kXlrdRender = R"(
import sys, xlrd
bk = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for sh in bk.sheets()[:3]:
    for r in range(sh.nrows):
        types = sh.row_types(r)
        if all(t == xlrd.XL_CELL_EMPTY for t in types):
            out.append('-')
            continue
        cells = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            s = ''
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                font = bk.font_list[bk.xf_list[cell.xf_index].font_index]
                if font.name == '3 of 9 Barcode':
                    s = '#'
            if cell.ctype == xlrd.XL_CELL_TEXT:
                s += cell.value if cell.value else "''"
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                s += '=%.15g' % cell.value
            elif cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                s += '?'
            cells.append(s)
        while cells and cells[-1] == '':
            cells.pop()
        out.append('|'.join(cells))
    out.append('')
out.append(','.join(bk.sheet_names()))
out.append(str([sh.sheet_visible for sh in bk.sheets()]))
sys.stdout.write('\n'.join(out) + '\n')
)";

// A daily list of 50 full lines of 30 columns on each sheet, with Chinese
// text, blanks, numbers and empty cells among them.
std::vector<ListSheet> FullDailyList() {
  std::vector<ListSheet> sheets(3);
  for (int s = 0; s < 3; ++s) {
    sheets[s][1] = "2024/5/" + std::to_string(6 + s);
    for (int r = 2; r <= 50; ++r) {
      std::vector<std::string> cells;
      cells.push_back("BW" + std::string(1, "GFD"[s]) + "-" + std::to_string(10000 + r));
      for (int c = 2; c <= 30; ++c) {
        if (c % 7 == 0) cells.push_back("");
        else if (c % 5 == 0) cells.push_back("=" + std::to_string(r * c));
        else if (c == 6) cells.push_back("料號 " + std::to_string(r));
        else if (c == 9) cells.push_back(" ");
        else cells.push_back("v" + std::to_string(c));
      }
      sheets[s][r] = Line(cells);
    }
  }
  return sheets;
}

class BarcodeInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    State state(std::make_shared<xl::ServerFactory>(xl::Regional()));
    state.StartDir = dir.path();
    WriteListBook(dir.File("CC.xls"), FullDailyList());
    RecordingPort ui;
    ASSERT_EQ(RunBarcodeBuild(state, ui), CommandEnd::kCompleted);
  }
  TempDir dir;
};

TEST_F(BarcodeInterop, XlrdReadsValuesFontsAndNames) {
  if (!HavePythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is not installed";
  CommandResult r = RunPython(kXlrdRender, {dir.File("DD.xls")});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  auto wb = xl::ReadWorkbookFile(dir.File("DD.xls"));
  std::vector<std::string> expected;
  for (int s = 0; s < 3; ++s) {
    std::vector<std::string> lines = RenderSheet(*wb, *wb->sheets()[s]);
    ASSERT_EQ(lines.size(), 99u);  // the day line, then 49 text rows and 49 barcode rows
    expected.insert(expected.end(), lines.begin(), lines.end());
    expected.push_back("");
  }
  expected.push_back("PC,Server,Wireless");
  expected.push_back("[0, 0, 1]");  // only the active sheet 3 is shown on opening
  std::vector<std::string> got;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) got.push_back(line);
  ASSERT_EQ(got.size(), expected.size()) << r.out;
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i + 1;
  // Sheet 1, daily list row 3.
  EXPECT_EQ(got[3], "BWG-10003|=15|料號 3|| |=30|v11|v12|=45|v16|v17|v19|=60||v22|v23|v24|=75|v26|v27||v29|=90");
  EXPECT_EQ(got[4], "#*BWG-10003*|#*15*|#*料號 3*|''|#* *|#*30*|#*v11*|#*v12*|#*45*|#*v16*|#*v17*|#*v19*|#*60*|''|"
                    "#*v22*|#*v23*|#*v24*|#*75*|#*v26*|#*v27*|''|#*v29*|#*90*");
}

// Every sheet prints on exactly one landscape page.
TEST_F(BarcodeInterop, LibreOfficePrintsOneLandscapePagePerSheet) {
  if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice is not installed";
  CommandResult probe = test::Run({"pdfinfo", "-v"});
  if (probe.exit_code != 0) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";

  TempDir out;
  std::string pdf = SofficeConvert(dir.File("DD.xls"), "pdf", out.path(), "pdf");
  ASSERT_FALSE(pdf.empty()) << "LibreOffice did not convert DD.xls";
  CommandResult info = test::Run({"pdfinfo", "-f", "1", "-l", "100", pdf});
  ASSERT_EQ(info.exit_code, 0) << info.err;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(info.out, m, std::regex(R"(Pages:\s+(\d+))"))) << info.out;
  EXPECT_EQ(m[1], "3") << info.out;
  std::regex size(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+))");
  int pages = 0;
  for (std::sregex_iterator it(info.out.begin(), info.out.end(), size), end; it != end; ++it, ++pages) {
    EXPECT_GT(std::stod((*it)[1]), std::stod((*it)[2])) << it->str();
  }
  EXPECT_EQ(pages, 3) << info.out;
}

}  // namespace
}  // namespace wolist::test
