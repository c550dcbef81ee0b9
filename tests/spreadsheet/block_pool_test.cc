#include "spreadsheet/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <stdexcept>
#include <vector>

#include "spreadsheet/workbook.h"

namespace wolist::xl {
namespace {

// Whether blocks come from the pool's chunks (not in sanitizer builds).
bool PoolMapsChunks() {
  void* probe = PoolAllocate(16);
  const bool mapped = PoolMappedBytes() > 0;
  PoolFree(probe, 16);
  return mapped;
}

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

TEST(BlockPool, AnEmptyPoolGivesItsChunksBackAndStartsAfresh) {
  if (!PoolMapsChunks()) GTEST_SKIP() << "the blocks come from operator new in this build";
  ASSERT_EQ(PoolLiveBlocks(), 0u) << "an earlier test left blocks in use";
  // Blocks over several chunks, freed out of order as a closed workbook's are.
  std::vector<void*> blocks;
  for (int i = 0; i < 40000; ++i) blocks.push_back(PoolAllocate(kPoolMaxBlock));
  const size_t mapped = PoolMappedBytes();
  EXPECT_EQ(PoolLiveBlocks(), blocks.size());
  for (size_t i = 0; i < blocks.size(); i += 2) PoolFree(blocks[i], kPoolMaxBlock);
  EXPECT_EQ(PoolMappedBytes(), mapped) << "chunks in use stay";
  for (size_t i = 1; i < blocks.size(); i += 2) PoolFree(blocks[i], kPoolMaxBlock);
  EXPECT_EQ(PoolLiveBlocks(), 0u);
  const size_t one_chunk = PoolMappedBytes();
  EXPECT_LT(one_chunk, mapped) << "the chunks but one are given back";
  EXPECT_GT(one_chunk, 0u);

  // The kept chunk is handed out again in address order, not from free lists.
  char* a = static_cast<char*>(PoolAllocate(352));
  char* b = static_cast<char*>(PoolAllocate(352));
  char* c = static_cast<char*>(PoolAllocate(16));
  EXPECT_EQ(b, a + 352);
  EXPECT_EQ(c, b + 352);
  std::memset(a, 0x5A, 352);
  PoolFree(b, 352);
  void* again = PoolAllocate(352);
  EXPECT_EQ(again, b) << "while blocks are in use, freed ones are reused";
  for (auto [p, n] : {std::pair<void*, size_t>{a, 352}, {again, 352}, {c, 16}}) PoolFree(p, n);
  EXPECT_EQ(PoolMappedBytes(), one_chunk);
}

TEST(BlockPool, TrimGivesBackTheChunksWithNoBlockInUse) {
  if (!PoolMapsChunks()) GTEST_SKIP() << "the blocks come from operator new in this build";
  // One workbook's blocks fill chunks, another's follow; the first's go.
  std::vector<void*> first, second;
  for (int i = 0; i < 20000; ++i) first.push_back(PoolAllocate(kPoolMaxBlock));
  for (int i = 0; i < 10; ++i) second.push_back(PoolAllocate(64));
  const size_t mapped = PoolMappedBytes();
  PoolTrim();
  EXPECT_EQ(PoolMappedBytes(), mapped) << "every chunk holds blocks in use";
  for (void* p : first) PoolFree(p, kPoolMaxBlock);
  PoolTrim();
  EXPECT_LT(PoolMappedBytes(), mapped);
  // The blocks still in use keep their content; new blocks of the freed
  // size come from the chunks that stayed, never from one given back.
  for (void* p : second) std::memset(p, 0x3C, 64);
  std::vector<void*> again;
  for (int i = 0; i < 1000; ++i) {
    again.push_back(PoolAllocate(kPoolMaxBlock));
    std::memset(again.back(), 0x7E, kPoolMaxBlock);
  }
  for (void* p : second)
    for (size_t k = 0; k < 64; ++k) ASSERT_EQ(static_cast<unsigned char*>(p)[k], 0x3C);
  for (void* p : again) PoolFree(p, kPoolMaxBlock);
  for (void* p : second) PoolFree(p, 64);
  EXPECT_EQ(PoolLiveBlocks(), 0u);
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

TEST(BlockPool, TextsOfEveryLengthKeepTheirBytesAndCopiesShareThem) {
  // Around the block sizes (an 8-byte header, then the bytes) and past the
  // largest block; a NUL inside a text is a byte like any other.
  for (size_t n : {size_t{0}, size_t{1}, size_t{8}, size_t{9}, size_t{24}, size_t{25}, kPoolMaxBlock - 8,
                   kPoolMaxBlock - 7, size_t{40000}}) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    const Value v = Value::Text(bytes);
    ASSERT_EQ(v.type(), ValueType::kText);
    EXPECT_EQ(v.text(), bytes) << n << " bytes";
    const Value copy = v;
    EXPECT_EQ(copy.text_identity(), v.text_identity()) << "a copy shares the text";
    const Value same = Value::Text(bytes);
    EXPECT_NE(same.text_identity(), v.text_identity());
    EXPECT_EQ(same, v) << "equal texts compare equal by their bytes";
  }
  EXPECT_EQ(Value::Number(1).text_identity(), nullptr);
  EXPECT_EQ(Value::Number(1).text(), "");
}

TEST(Workbook, RowsWrittenInTurnHoldTheirCellsWithoutSlack) {
  Worksheet ws("s");
  // Rows of 18 cells, one of 1 among them, as a list's lines are written.
  for (int32_t r = 1; r <= 50; ++r) {
    const int32_t cells = r % 10 == 0 ? 1 : 18;
    for (int32_t c = 1; c <= cells; ++c) ws.SetValue(r, c, Value::Number(r * 100 + c));
  }
  // The last row keeps its room until another follows it.
  for (const Row& row : ws.rows()) {
    if (row.row < 50) {
      EXPECT_EQ(row.cells.capacity(), row.cells.size()) << "row " << row.row;
    }
  }
  // A finished row written again still takes cells anywhere.
  ws.SetValue(3, 30, Value::Text("late"));
  ws.SetValue(3, 0, Value::Text("first"));
  ws.SetValue(10, 5, Value::Number(5));
  ASSERT_NE(ws.Find(3, 30), nullptr);
  EXPECT_EQ(ws.Find(3, 30)->value.text(), "late");
  EXPECT_EQ(ws.Find(3, 0)->value.text(), "first");
  EXPECT_EQ(ws.Find(3, 18)->value, Value::Number(318));
  EXPECT_EQ(ws.Find(10, 5)->value, Value::Number(5));
  EXPECT_EQ(ws.Find(10, 1)->value, Value::Number(1001));
  EXPECT_EQ(ws.CellCount(), 45u * 18 + 5 * 1 + 3);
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
