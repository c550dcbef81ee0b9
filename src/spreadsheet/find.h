// Find over a sheet, with an index built once per sheet version.
//
// Find order runs row by row, left to right over the range, starting after
// its top-left cell and wrapping, so the top-left cell comes last. A cell
// matches when its value as text contains the needle, ignoring case (ASCII
// letters; other characters compare exactly). Error cells match through their
// error text ("#N/A"), dates through their value as text. The index holds the
// folded texts of all cells in row-major order and a table of their 4-byte
// substrings, so a search costs about the number of cells that share its
// rarest 4-byte substring rather than the size of the sheet; a needle of
// fewer than 4 bytes scans the cells of the range.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/regional.h"
#include "spreadsheet/workbook.h"

namespace wolist::xl {

struct CellAddress {
  int32_t row = 0, column = 0;
  bool operator==(const CellAddress&) const = default;
};

class FindIndex {
 public:
  FindIndex(const Worksheet& ws, const Regional& regional);
  // The sheet version the index was built from.
  uint64_t version() const { return version_; }

  // First match within `area` in Find order. With `after`, the search starts
  // after that cell (and still wraps around the whole area once). An empty
  // needle finds nothing.
  std::optional<CellAddress> Find(std::string_view needle, const CellRange& area,
                                  std::optional<CellAddress> after = std::nullopt) const;

 private:
  uint64_t version_;
  // cell k: address addr_[k], folded text text_[off_[k], off_[k+1]).
  std::vector<CellAddress> addr_;
  std::vector<uint32_t> off_;
  std::string text_;
  std::vector<uint32_t> bucket_start_;  // gram hash -> range in postings_
  // Cell ids, ascending within a bucket (filled without zeroing first).
  std::unique_ptr<uint32_t[]> postings_;
};

// ASCII case folding used by Find.
std::string FoldCase(std::string_view s);

}  // namespace wolist::xl
