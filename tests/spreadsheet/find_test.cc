#include "spreadsheet/find.h"

#include <gtest/gtest.h>

#include <random>

#include "spreadsheet/application.h"

namespace wolist::xl {

// Readable addresses in failure messages.
void PrintTo(const CellAddress& a, std::ostream* os) { *os << "(" << a.row << ", " << a.column << ")"; }

namespace {

constexpr CellRange kAll{1, 1, kMaxRows, kMaxColumns};

std::optional<CellAddress> At(int32_t row, int32_t column) { return CellAddress{row, column}; }

// A small sheet:
//      A            B           C             D
//  1   x-top        BW1-0001    (empty)       12/15
//  2   note x       bw1-0002    #N/A          2026/12/15 as a date
//  3   1234.5       TRUE        Work ORDER x  (none)
Worksheet SampleSheet() {
  Worksheet ws("Sheet1");
  ws.Put(1, 1, Value::Text("x-top"), 0);
  ws.Put(1, 2, Value::Text("BW1-0001"), 0);
  ws.Put(1, 3, Value(), 0);
  ws.Put(1, 4, Value::Text("12/15"), 0);
  ws.Put(2, 1, Value::Text("note x"), 0);
  ws.Put(2, 2, Value::Text("bw1-0002"), 0);
  ws.Put(2, 3, Value::Error(0x2A), 0);
  ws.Put(2, 4, Value::Date(46371), 0);
  ws.Put(3, 1, Value::Number(1234.5), 0);
  ws.Put(3, 2, Value::Boolean(true), 0);
  ws.SetValue(3, 3, Value::Text("Work ORDER x"));
  return ws;
}

TEST(FindIndex, FirstMatch) {
  const Worksheet ws = SampleSheet();
  const FindIndex index(ws, Regional());
  struct Case {
    const char* needle;
    CellRange area;
    std::optional<CellAddress> found;
  };
  const Case cases[] = {
      {"x", kAll, At(2, 1)},                   // after the top-left cell first
      {"x-top", kAll, At(1, 1)},               // the top-left cell comes last
      {"bw1-", kAll, At(1, 2)},                // partial, ignoring case
      {"BW1-0002", kAll, At(2, 2)},
      {"order", kAll, At(3, 3)},
      {"#n/a", kAll, At(2, 3)},                // an error cell through its text
      {"12/15", kAll, At(1, 4)},               // a text and a date both match; row 1 first
      {"2026/12", kAll, At(2, 4)},             // a date through its value as text
      {"34.5", kAll, At(3, 1)},
      {"tru", kAll, At(3, 2)},
      {"zzz", kAll, std::nullopt},
      {"q", kAll, std::nullopt},
      {"", kAll, std::nullopt},                // an empty needle finds nothing
      {"x", {2, 2, 3, 3}, At(3, 3)},           // within the area only
      {"x", {1, 2, 3, 3}, At(3, 3)},
      {"bw", {1, 2, 3, 2}, At(2, 2)},          // B1 is the area's top-left: last
      {"0001", {1, 2, 3, 2}, At(1, 2)},
      {"note", {1, 2, 3, 4}, std::nullopt},
      {"x", {3, 1, 2, 1}, std::nullopt},       // an empty area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.Find(c.needle, c.area), c.found) << "'" << c.needle << "' in rows " << c.area.first_row << "-"
                                                     << c.area.last_row << ", columns " << c.area.first_column << "-"
                                                     << c.area.last_column;
  }
}

TEST(FindIndex, NextMatchWrapsOnce) {
  const Worksheet ws = SampleSheet();
  const FindIndex index(ws, Regional());
  // "x" is in A1, A2, C3; "bw1" in B1, B2 (both paths: short and trigram).
  std::vector<CellAddress> order;
  std::optional<CellAddress> hit = index.Find("x", kAll);
  for (int i = 0; i < 4 && hit; ++i) {
    order.push_back(*hit);
    hit = index.Find("x", kAll, hit);
  }
  EXPECT_EQ(order, (std::vector<CellAddress>{{2, 1}, {3, 3}, {1, 1}, {2, 1}}));
  EXPECT_EQ(index.Find("bw1", kAll, At(1, 2)), At(2, 2));
  EXPECT_EQ(index.Find("bw1", kAll, At(2, 2)), At(1, 2));
  EXPECT_EQ(index.Find("0002", kAll, At(2, 2)), At(2, 2));  // the only match comes back
  EXPECT_EQ(index.Find("bw1", kAll, At(9, 9)), At(1, 2));   // after a cell past the data
}

// The index against a plain scan in Find order, on a random sheet with
// random needles, areas and start cells.
TEST(FindIndex, AgreesWithPlainScan) {
  std::mt19937 rng(7);
  const char* words[] = {"ab", "abc", "Abd", "bcd", "x1", "12", "123", "2.5", "zz", "中文"};
  Worksheet ws("S");
  for (int32_t r = 1; r <= 40; ++r) {
    for (int32_t c = 1; c <= 12; ++c) {
      if (rng() % 3 == 0) continue;
      std::string text = std::string(words[rng() % 10]) + words[rng() % 10];
      ws.SetValue(r, c, rng() % 5 == 0 ? Value::Number(rng() % 2000 / 8.0) : Value::Text(text));
    }
  }
  const Regional regional;
  const FindIndex index(ws, regional);
  auto plain = [&](const std::string& needle, const CellRange& area, CellAddress start) {
    std::vector<CellAddress> cells;
    for (int32_t r = area.first_row; r <= area.last_row; ++r)
      for (int32_t c = area.first_column; c <= area.last_column; ++c) cells.push_back({r, c});
    auto it = std::find(cells.begin(), cells.end(), start);
    std::rotate(cells.begin(), it + 1, cells.end());
    for (const CellAddress& a : cells) {
      const Cell* cell = ws.Find(a.row, a.column);
      if (cell && FoldCase(ValueAsText(cell->value, regional)).find(FoldCase(needle)) != std::string::npos)
        return std::optional<CellAddress>(a);
    }
    return std::optional<CellAddress>();
  };
  const char* needles[] = {"a",  "B",  "abc", "ABD",  "cdx",  "2",    "12",     "123",
                           "2.5", "文", "中文", "bcdab", "zzz", "x1ab", "abcabc", "Abdx1"};
  for (int i = 0; i < 400; ++i) {
    CellRange area;
    area.first_row = 1 + rng() % 40, area.last_row = area.first_row + rng() % 20;
    area.first_column = 1 + rng() % 12, area.last_column = area.first_column + rng() % 6;
    CellAddress start{area.first_row, area.first_column};
    std::optional<CellAddress> after;
    if (i % 2) {
      start = {area.first_row + static_cast<int32_t>(rng() % (area.last_row - area.first_row + 1)),
               area.first_column + static_cast<int32_t>(rng() % (area.last_column - area.first_column + 1))};
      after = start;
    }
    const std::string needle = needles[rng() % std::size(needles)];
    ASSERT_EQ(index.Find(needle, area, after), plain(needle, area, start)) << "'" << needle << "' case " << i;
  }
}

TEST(FindIndex, WriteMakesANewVersion) {
  Worksheet ws = SampleSheet();
  const FindIndex before(ws, Regional());
  EXPECT_EQ(before.version(), ws.version());
  ws.SetValue(5, 5, Value::Text("fresh"));
  EXPECT_NE(before.version(), ws.version());
  EXPECT_EQ(before.Find("fresh", kAll), std::nullopt);
  EXPECT_EQ(FindIndex(ws, Regional()).Find("fresh", kAll), At(5, 5));
}

TEST(RangeFind, FindsThroughTheServer) {
  Application app(Regional(), nullptr);
  app.Add();
  Worksheet& ws = app.ActiveSheet();
  ws.SetValue(1, 1, Value::Text("day 12/15"));
  ws.SetValue(4, 2, Value::Date(46371));
  ws.SetValue(7, 3, Value::Text("BWG1-000001"));

  std::optional<Range> hit = app.Cells().Find("12/15");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Row(), 4);
  EXPECT_EQ(hit->Column(), 2);
  hit = app.Cells().FindNext(*hit, "12/15");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Row(), 1);
  EXPECT_FALSE(app.Cells().Find("nothing"));

  // A write through the server is seen by the next Find.
  app.Cells(9, 1).SetText("bwg1-000001 again");
  app.Cells(7, 3).Clear();
  hit = app.Cells().Find("BWG1-000001");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Row(), 9);
  hit = app.Columns(3).Find("bwg");
  EXPECT_FALSE(hit);
}

}  // namespace
}  // namespace wolist::xl
