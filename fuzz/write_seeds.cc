// Writes small workbooks with the engine's own .xls writer into a directory:
// seeds for the harnesses (scripts/fuzz runs this through make_seeds.py).
#include <cstdio>
#include <string>

#include "spreadsheet/formats/open.h"

namespace xl = wolist::xl;

namespace {

void Save(const std::string& dir, const std::string& name, const xl::Workbook& wb) {
  xl::WriteFileAtomic(dir + "/" + name, xl::WriteWorkbookBytes(wb));
}

// What the program's own three files look like.
xl::Workbook Settings() {
  xl::Workbook wb;
  xl::Worksheet& ws = wb.AddSheet("Sheet1");
  wb.AddSheet("Sheet2");
  wb.AddSheet("Sheet3");
  ws.SetValue(1, 1, xl::Value::Text("生產資料檔路徑"));
  ws.SetValue(1, 2, xl::Value::Text("工單明細檔路徑"));
  ws.SetValue(2, 1, xl::Value::Text("C:\\生產\\schedule.xls"));
  ws.SetValue(2, 2, xl::Value::Text("C:\\生產\\detail.xls"));
  ws.column_widths()[1] = 5000;
  ws.tab_selected = true;
  return wb;
}

xl::Workbook DailyList() {
  xl::Workbook wb;
  uint32_t bold = wb.InternFont(xl::Font{"新細明體", 240, 700});
  uint32_t date = wb.InternStyle(xl::Style{0, "yyyy/m/d"});
  uint32_t heading = wb.InternStyle(xl::Style{bold, "General"});
  for (const char* name : {"Sheet1", "Sheet2", "Sheet3"}) {
    xl::Worksheet& ws = wb.AddSheet(name);
    ws.Put(1, 1, xl::Value::Date(46371), date);
    ws.Put(2, 1, xl::Value::Text("工單號碼"), heading);
    for (int r = 3; r < 12; ++r) {
      ws.SetValue(r, 1, xl::Value::Text("BWG-000" + std::to_string(r)));
      ws.SetValue(r, 2, xl::Value::Number(r * 1.5));
      ws.SetValue(r, 3, xl::Value::Number(r * 100));
      ws.SetValue(r, 4, xl::Value::Boolean(r % 2));
    }
    ws.SetValue(12, 5, xl::Value::Error(0x2A));
    ws.Put(13, 2, xl::Value(), heading);
    ws.selection = xl::CellRange{2, 1, 5, 3};
  }
  wb.active_sheet = 1;
  return wb;
}

xl::Workbook Barcode() {
  xl::Workbook wb;
  uint32_t bars = wb.StyleWithFontName(0, "Free 3 of 9");
  const char* names[] = {"PC", "Server", "Wireless"};
  for (const char* name : names) {
    xl::Worksheet& ws = wb.AddSheet(name);
    ws.SetValue(1, 1, xl::Value::Text("12/15"));
    ws.SetValue(2, 1, xl::Value::Text("BWG-0001"));
    ws.Put(3, 1, xl::Value::Text("*BWG-0001*"), bars);
    xl::PageSetup& ps = ws.page_setup;
    ps.orientation = 2;
    ps.zoom = std::nullopt;
    ps.top_margin = ps.bottom_margin = ps.left_margin = ps.right_margin = 10;
  }
  return wb;
}

// Long and many texts: CONTINUE records in the string table, a Workbook
// stream past the mini stream cutoff.
xl::Workbook Strings() {
  xl::Workbook wb;
  xl::Worksheet& ws = wb.AddSheet("長い");
  ws.SetValue(1, 1, xl::Value::Text(std::string(9000, 'x')));
  ws.SetValue(2, 1, xl::Value::Text(std::string(3000, 'a') + "中文" + std::string(3000, 'b')));
  for (int r = 3; r < 300; ++r) ws.SetValue(r, 1 + r % 7, xl::Value::Text("t" + std::to_string(r * 7919)));
  return wb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  try {
    Save(dir, "engine-setup.xls", Settings());
    Save(dir, "engine-CC.xls", DailyList());
    Save(dir, "engine-DD.xls", Barcode());
    Save(dir, "engine-strings.xls", Strings());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
