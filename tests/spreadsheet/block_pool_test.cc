#include "spreadsheet/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include "spreadsheet/workbook.h"

namespace wolist::xl {
namespace {

TEST(BlockPool, BlocksAreAlignedDistinctAndReusedBySize) {
  // Sizes across the classes, at their edges and past the largest.
  const size_t sizes[] = {1, 15, 16, 17, 32, 100, 352, kPoolMaxBlock - 1, kPoolMaxBlock, kPoolMaxBlock + 1, 100000};
  std::vector<std::pair<void*, size_t>> blocks;
  for (int round = 0; round < 3; ++round) {
    for (size_t n : sizes) {
      void* p = PoolAllocate(n);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n << " bytes";
      std::memset(p, 0xA5, n);  // the whole block is usable
      blocks.emplace_back(p, n);
    }
  }
  std::set<void*> distinct;
  for (const auto& b : blocks) distinct.insert(b.first);
  EXPECT_EQ(distinct.size(), blocks.size()) << "no block is handed out twice";
  for (const auto& [p, n] : blocks) PoolFree(p, n);
  PoolFree(nullptr, 16);  // like delete of nullptr
}

TEST(BlockPool, ContainersOverThePoolKeepTheirContent) {
  CellVector cells;
  for (int32_t c = 1; c <= 5000; ++c) cells.push_back(Cell(c, static_cast<uint32_t>(c % 7), Value::Number(c)));
  for (int32_t c = 1; c <= 5000; ++c) {
    const Cell& cell = cells[static_cast<size_t>(c - 1)];
    ASSERT_EQ(cell.column, c);
    ASSERT_EQ(cell.style, c % 7);
    ASSERT_EQ(cell.value, Value::Number(c));
  }
  std::vector<Value> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back(Value::Text(std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i)));
  std::vector<Value> copies = texts;
  texts.clear();  // the copies keep the texts alive
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(copies[static_cast<size_t>(i)].text(), std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i));
}

TEST(Workbook, CellsHoldTheWholeGridAndStylesStopAtTheLimit) {
  Worksheet ws("s");
  ws.Put(kMaxRows, kMaxColumns, Value::Text("corner"), 65535);
  const Cell* corner = ws.Find(kMaxRows, kMaxColumns);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->column, kMaxColumns);
  EXPECT_EQ(corner->style, 65535);
  EXPECT_EQ(ws.LastColumn(), kMaxColumns);

  Workbook wb;
  wb.styles.resize(kMaxStyles - 1);  // copies of the default style
  Style last{0, "0.000"};
  EXPECT_EQ(wb.InternStyle(last), kMaxStyles - 1) << "the last index a cell can hold";
  EXPECT_THROW(wb.InternStyle(Style{0, "0.0000"}), std::length_error);
  EXPECT_EQ(wb.InternStyle(last), kMaxStyles - 1) << "existing styles are still found";
}

}  // namespace
}  // namespace wolist::xl
