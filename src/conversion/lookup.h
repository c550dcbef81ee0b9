// The work-order lookup and the detail copy that write the lines of the daily
// list.
//
// A WorkOrderLookup lives for one conversion run. It works on the instances in
// state.DetailServer (the detail workbook, read) and state.ListServer (the
// daily list, written: the active sheet at row state.OutRow), and on the
// counters state.OutRow and state.SourceRow.
//
// Detail workbook layout: sheets 1 to 4 hold the four kinds of work order,
// row 2 of a sheet is its heading row, column 3 holds the work-order number
// (only its first 10 code-page-950 bytes count), columns 3 to 24 are the
// detail, of which 20 to 23 are not carried into the daily list.
//
// Errors are not caught here: a missing detail sheet or a value without a
// text form in a cell that is copied raises and ends the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "program/state.h"
#include "program/user_port.h"

namespace wolist {

// The format warning's caption text; the number follows it directly.
inline constexpr std::string_view kWorkOrderFormatWarning = "工單格式不對";

// Detail sheet of a work-order number by its prefix: "BWG" -> 1, "BWF" -> 2,
// "BWD" -> 3, "BWG" with "P" as byte 8 -> 4; anything else 0. Bytes are
// code-page-950 bytes, compared exactly.
int32_t DetailSheetFor(std::string_view number);

class WorkOrderLookup {
 public:
  WorkOrderLookup(State& state, UserPort& ui) : state_(state), ui_(ui) {}

  // Writes at most one line for a work-order number taken from the schedule:
  // the detail row of the first row, top to bottom, of the number's detail
  // sheet whose column-3 text cut to 10 bytes equals the number; the bare
  // number when no row does. A number of unknown kind gets the format
  // warning and the bare number; the active detail sheet stays as it was.
  void LookupWorkOrder(const std::string& number);

  // Copies row SourceRow of the active detail sheet into row OutRow of the
  // active daily list sheet (detail columns 3-19 -> 1-17, 24 -> 18; a cell
  // that is empty or only bytes 0 to 32 takes its column but writes nothing;
  // other texts are written untrimmed), then advances OutRow.
  void CopyDetailRow();

 private:
  // First row of each distinct 10-byte column-3 prefix of a detail sheet,
  // built once per sheet per run (the detail workbook is only read): an
  // open-addressing table, as a sheet's prefixes are many and short.
  class RowIndex {
   public:
    explicit RowIndex(size_t keys);
    // Keeps the row of a prefix already added.
    void AddFirst(std::string_view prefix, int32_t row);
    // The row of a prefix; 0 when no row has it.
    int32_t Find(std::string_view prefix) const;

   private:
    // 16 bytes. A prefix of up to 11 bytes (a work-order number's 10) is
    // kept in the slot itself, zero-padded, so a lookup reads one slot; a
    // longer one (a Chinese character is 3 UTF-8 bytes for 2 counted) lives
    // in long_keys_, the slot holding its offset and size.
    static constexpr size_t kInline = 11;
    static constexpr uint8_t kLong = 0xFF;
    struct Slot {
      int32_t row = 0;   // 0: free
      uint8_t size = 0;  // bytes of the prefix; kLong: in long_keys_
      char key[kInline] = {};
    };
    // The slot of a prefix: its own, or the free one where it would go.
    size_t SlotOf(std::string_view prefix) const;
    bool Holds(const Slot& s, std::string_view prefix, const char (&padded)[kInline]) const;
    std::vector<Slot> slots_;
    std::string long_keys_;
  };
  const RowIndex& IndexFor(int32_t sheet_no, const xl::Worksheet& ws);

  // The text forms of the numbers, dates and booleans copied in a run, the
  // latest of each of 4096 slots kept: equal values share one text in the
  // daily list (its dates and amounts repeat) instead of a text each.
  class TextForms {
   public:
    // The text value of a number, date or boolean as AppendValueAsText
    // writes it under `regional` (the same for every call).
    const xl::Value& Of(const xl::Value& v, const xl::Regional& regional);

   private:
    struct Entry {
      xl::ValueType type = xl::ValueType::kEmpty;
      uint64_t bits = 0;  // of the number
      xl::Value text;
    };
    std::vector<Entry> entries_ = std::vector<Entry>(4096);
  };
  TextForms text_forms_;

  State& state_;
  UserPort& ui_;
  std::array<std::unique_ptr<RowIndex>, 5> index_;
};

}  // namespace wolist
