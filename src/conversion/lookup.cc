#include "conversion/lookup.h"

#include <algorithm>

#include "spreadsheet/codepage.h"
#include "spreadsheet/value.h"

namespace wolist {
namespace {

constexpr size_t kNumberBytes = 10;
constexpr int32_t kNumberColumn = 3;

// Only spaces and control characters (bytes 0 to 32), or nothing at all.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) <= 32; });
}

const xl::Cell* CellInRow(const xl::Row& row, int32_t column) {
  auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                             [](const xl::Cell& c, int32_t col) { return c.column < col; });
  return it != row.cells.end() && it->column == column ? &*it : nullptr;
}

}  // namespace

int32_t DetailSheetFor(std::string_view number) {
  const bool bw = xl::Cp950ByteIs(number, 1, 'B') && xl::Cp950ByteIs(number, 2, 'W');
  int32_t sheet = 0;
  if (bw && xl::Cp950ByteIs(number, 3, 'G')) sheet = 1;
  if (bw && xl::Cp950ByteIs(number, 3, 'F')) sheet = 2;
  if (bw && xl::Cp950ByteIs(number, 3, 'D')) sheet = 3;
  if (sheet == 1 && xl::Cp950ByteIs(number, 8, 'P')) sheet = 4;
  return sheet;
}

const WorkOrderLookup::RowIndex& WorkOrderLookup::IndexFor(int32_t sheet_no, const xl::Worksheet& ws) {
  std::unique_ptr<RowIndex>& slot = index_[sheet_no];
  if (slot) return *slot;
  slot = std::make_unique<RowIndex>();
  slot->reserve(ws.rows().size());
  const xl::Regional& regional = state_.regional();
  for (const xl::Row& row : ws.rows()) {
    const xl::Cell* cell = CellInRow(row, kNumberColumn);
    // Empty cells never hold a number; an error value has no text and so can
    // never be the row of a number (the copy of a chosen row still converts
    // its cells and raises on an error).
    if (!cell || cell->value.is_empty() || cell->value.type() == xl::ValueType::kError) continue;
    slot->emplace(xl::Cp950Prefix(xl::ValueAsText(cell->value, regional), kNumberBytes), row.row);
  }
  return *slot;
}

void WorkOrderLookup::LookupWorkOrder(const std::string& number) {
  const int32_t DetailSheetNo = DetailSheetFor(number);
  xl::Application& list = state_.ListServer.app();
  if (DetailSheetNo == 0) {
    ui_.Warning(std::string(kWorkOrderFormatWarning) + number);
    list.Cells(state_.OutRow, 1).SetText(number);
    ++state_.OutRow;
    return;
  }

  xl::Application& detail = state_.DetailServer.app();
  xl::Worksheet& sheet = detail.Worksheets(DetailSheetNo);
  detail.Activate(sheet);
  detail.Columns(kNumberColumn).Select();

  const RowIndex& index = IndexFor(DetailSheetNo, sheet);
  auto hit = index.find(number);
  if (hit == index.end()) {
    list.Cells(state_.OutRow, 1).SetText(number);
    ++state_.OutRow;
    return;
  }
  const int32_t row = hit->second;
  if (xl::Cp950Prefix(detail.Cells(row, kNumberColumn).Text(), kNumberBytes) == number) {
    state_.SourceRow = row;
    CopyDetailRow();
  }
}

void WorkOrderLookup::CopyDetailRow() {
  xl::Application& detail = state_.DetailServer.app();
  xl::Application& list = state_.ListServer.app();
  int32_t c = 1;
  for (int32_t k = 3; k <= 24; ++k) {
    std::string text = detail.Cells(state_.SourceRow, k).Text();
    if (k >= 20 && k <= 23) continue;
    if (!IsBlank(text)) list.Cells(state_.OutRow, c).SetText(std::move(text));
    ++c;
  }
  ++state_.OutRow;
}

}  // namespace wolist
