#include "conversion/lookup.h"

#include <algorithm>
#include <cstring>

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

WorkOrderLookup::RowIndex::RowIndex(size_t keys) {
  size_t size = 16;
  while (size * 3 < keys * 4) size *= 2;  // at most three quarters full
  slots_.resize(size);
}

bool WorkOrderLookup::RowIndex::Holds(const Slot& s, std::string_view prefix, const char (&padded)[kInline]) const {
  if (prefix.size() <= kInline) return s.size == prefix.size() && std::memcmp(s.key, padded, kInline) == 0;
  if (s.size != kLong) return false;
  uint32_t offset, size;
  std::memcpy(&offset, s.key, 4);
  std::memcpy(&size, s.key + 4, 4);
  return std::string_view(long_keys_).substr(offset, size) == prefix;
}

size_t WorkOrderLookup::RowIndex::SlotOf(std::string_view prefix) const {
  char padded[kInline] = {};
  std::memcpy(padded, prefix.data(), std::min(prefix.size(), kInline));
  const size_t mask = slots_.size() - 1;
  size_t i = std::hash<std::string_view>()(prefix) & mask;
  while (slots_[i].row != 0 && !Holds(slots_[i], prefix, padded)) i = (i + 1) & mask;
  return i;
}

void WorkOrderLookup::RowIndex::AddFirst(std::string_view prefix, int32_t row) {
  if (row < 1) return;  // sheet rows start at 1; 0 marks a free slot
  Slot& slot = slots_[SlotOf(prefix)];
  if (slot.row != 0) return;
  slot.row = row;
  if (prefix.size() <= kInline) {
    slot.size = static_cast<uint8_t>(prefix.size());
    std::memcpy(slot.key, prefix.data(), prefix.size());
  } else {
    slot.size = kLong;
    const uint32_t offset = static_cast<uint32_t>(long_keys_.size()), size = static_cast<uint32_t>(prefix.size());
    std::memcpy(slot.key, &offset, 4);
    std::memcpy(slot.key + 4, &size, 4);
    long_keys_.append(prefix);
  }
}

int32_t WorkOrderLookup::RowIndex::Find(std::string_view prefix) const { return slots_[SlotOf(prefix)].row; }

const WorkOrderLookup::RowIndex& WorkOrderLookup::IndexFor(int32_t sheet_no, const xl::Worksheet& ws) {
  std::unique_ptr<RowIndex>& slot = index_[sheet_no];
  if (slot) return *slot;
  slot = std::make_unique<RowIndex>(ws.rows().size());
  const xl::Regional& regional = state_.regional();
  for (const xl::Row& row : ws.rows()) {
    const xl::Cell* cell = CellInRow(row, kNumberColumn);
    // Empty cells never hold a number; an error value has no text and so can
    // never be the row of a number (the copy of a chosen row still converts
    // its cells and raises on an error).
    if (!cell || cell->value.is_empty() || cell->value.type() == xl::ValueType::kError) continue;
    if (cell->value.type() == xl::ValueType::kText) {
      slot->AddFirst(xl::Cp950Prefix(cell->value.text(), kNumberBytes), row.row);
    } else {
      slot->AddFirst(xl::Cp950Prefix(xl::ValueAsText(cell->value, regional), kNumberBytes), row.row);
    }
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
  const int32_t row = index.Find(number);
  if (row == 0) {
    list.Cells(state_.OutRow, 1).SetText(number);
    ++state_.OutRow;
    return;
  }
  // The index holds the row's column-3 text cut to 10 bytes, so the row
  // holds the number; its detail is copied.
  state_.SourceRow = row;
  CopyDetailRow();
}

const xl::Value& WorkOrderLookup::TextForms::Of(const xl::Value& v, const xl::Regional& regional) {
  const double number = v.number();
  uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  uint64_t h = (bits ^ static_cast<uint64_t>(v.type())) * 0x9E3779B97F4A7C15ULL;
  Entry& e = entries_[(h >> 40) % entries_.size()];
  if (e.type != v.type() || e.bits != bits) {
    std::string text;
    xl::AppendValueAsText(v, regional, text);
    e = Entry{v.type(), bits, xl::Value::Text(std::move(text))};
  }
  return e.text;
}

void WorkOrderLookup::CopyDetailRow() {
  xl::Application& detail = state_.DetailServer.app();
  xl::Application& list = state_.ListServer.app();
  // The row's cells are walked in column order instead of being looked up
  // one by one; a value without a text form is read once more through the
  // server so that it raises with the cell, sheet and file named.
  const xl::Row* source = detail.ActiveSheet().FindRow(state_.SourceRow);
  const xl::Regional& regional = detail.regional();
  size_t next = 0;
  int32_t c = 1;
  for (int32_t k = 3; k <= 24; ++k) {
    const xl::Cell* cell = nullptr;
    if (source) {
      while (next < source->cells.size() && source->cells[next].column < k) ++next;
      if (next < source->cells.size() && source->cells[next].column == k) cell = &source->cells[next];
    }
    if (cell && cell->value.type() == xl::ValueType::kText) {
      // A text is its own text form: the list cell shares it.
      if (k >= 20 && k <= 23) continue;
      if (!IsBlank(cell->value.text())) list.Cells(state_.OutRow, c).SetValue(cell->value);
      ++c;
      continue;
    }
    if (cell && cell->value.type() == xl::ValueType::kError) detail.Cells(state_.SourceRow, k).Text();  // raises
    if (!cell || cell->value.is_empty()) {
      if (k < 20 || k > 23) ++c;  // blank: takes its column, writes nothing
      continue;
    }
    if (k >= 20 && k <= 23) continue;
    const xl::Value& text = text_forms_.Of(cell->value, regional);
    if (!IsBlank(text.text())) list.Cells(state_.OutRow, c).SetValue(text);
    ++c;
  }
  ++state_.OutRow;
}

}  // namespace wolist
