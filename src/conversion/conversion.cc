#include "conversion/conversion.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "conversion/lookup.h"
#include "program/system.h"
#include "spreadsheet/codepage.h"
#include "spreadsheet/find.h"
#include "spreadsheet/regional.h"
#include "spreadsheet/value.h"

namespace wolist {
namespace {

constexpr int32_t kScheduleRows = 300;  // rows 1..300 of a day's column are read
constexpr size_t kNumberBytes = 10;
constexpr int32_t kHeadingRow = 2;
constexpr const char* kSheetCaptions[] = {"PC", "Server", "Wireless"};

// A date typed without a year ("12/15") is one of the current year.
double ParseDateField(const std::string& text, const char* which, const xl::Regional& regional, int current_year) {
  std::optional<double> serial = xl::ParseDateTime(text, regional, current_year);
  if (!serial) throw std::runtime_error(std::string("The ") + which + " date '" + text + "' is not a valid date");
  return *serial;
}

// A work order: "BW" as bytes 1-2 and "-" as byte 4 (code-page-950 bytes).
bool IsWorkOrder(std::string_view number) {
  return xl::Cp950ByteIs(number, 1, 'B') && xl::Cp950ByteIs(number, 2, 'W') && xl::Cp950ByteIs(number, 4, '-');
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// True when `text` holds `day` somewhere with no digit directly before or
// after it, so "1/1" is found in "2027/1/1" but not in "11/1" or "1/15".
bool HoldsDay(std::string_view text, std::string_view day) {
  for (size_t at = text.find(day); at != std::string_view::npos; at = text.find(day, at + 1)) {
    const bool digit_before = at > 0 && IsDigit(text[at - 1]);
    const bool digit_after = at + day.size() < text.size() && IsDigit(text[at + day.size()]);
    if (!digit_before && !digit_after) return true;
  }
  return false;
}

// The day cell of the active schedule sheet: the first cell in Find order
// whose value as text holds the day text as a whole date part. The search
// asks the server for one match after the other until one qualifies or the
// search comes round to its first match again.
std::optional<xl::Range> FindDay(xl::Application& schedule, const std::string& day) {
  xl::Range all = schedule.Cells();
  const std::optional<xl::Range> first = all.Find(day);
  const std::string folded_day = xl::FoldCase(day);
  for (std::optional<xl::Range> cell = first; cell;) {
    const xl::Value value = cell->GetValue();
    if (value.type() != xl::ValueType::kError &&
        HoldsDay(xl::FoldCase(xl::ValueAsText(value, schedule.regional())), folded_day)) {
      return cell;
    }
    cell = all.FindNext(*cell, day);
    if (cell && cell->Row() == first->Row() && cell->Column() == first->Column()) break;
  }
  return std::nullopt;
}

// Starts an instance into the slot and opens an input workbook with its first
// sheet selected. Any failure raises.
void OpenInput(State& state, xl::ServerSlot& slot, const std::string& path) {
  xl::Application& app = slot.Start(*state.factory);
  slot.workbook = &app.Open(path);
  app.Select(app.Worksheets(1));
}

// Opens the daily list and clears sheets 3, 2 and 1; when that fails, adds a
// new workbook in the list instance and saves it under the list's path. A
// failure of the start itself or of the fallback raises.
void OpenDailyList(State& state) {
  xl::ServerSlot& slot = state.ListServer;
  bool started = false;
  bool fallback = false;
  try {
    xl::Application& app = slot.Start(*state.factory);
    started = true;
    slot.workbook = &app.Open(state.DailyListPath);
    for (int32_t n = 3; n >= 1; --n) {
      app.Select(app.Worksheets(n));
      app.Cells().Clear();
    }
  } catch (const std::exception&) {
    if (!started) throw;
    fallback = true;
  }
  if (fallback) {
    xl::Application& app = slot.app();
    slot.workbook = &app.Add();
    app.SaveAs(*slot.workbook, state.DailyListPath);
  }
}

// The end-of-run step of barcode format 1: that format needs nothing more
// from the run.
void FinishBarcodeFormat() {}

}  // namespace

CommandEnd RunConversion(State& state, const ConversionInput& input, UserPort& ui) {
  int32_t FoundCount = 0;
  state.DailyListPath = JoinPath(state.StartDir, "CC.xls");
  const std::string schedule_path = state.SchedulePath;
  const std::string detail_path = state.DetailPath;

  try {
    OpenInput(state, state.ScheduleServer, schedule_path);
  } catch (const std::exception& e) {
    ui.Warning("Can't Open Excel AA !!", OpenFailureDetail("the production schedule", schedule_path, e));
    return CommandEnd::kWarning;
  }
  try {
    OpenInput(state, state.DetailServer, detail_path);
  } catch (const std::exception& e) {
    ui.Warning("Can't Open Excel BB !!", OpenFailureDetail("the work-order detail workbook", detail_path, e));
    return CommandEnd::kWarning;
  }
  OpenDailyList(state);

  xl::Application& schedule = state.ScheduleServer.app();
  xl::Application& detail = state.DetailServer.app();
  xl::Application& list = state.ListServer.app();
  const xl::Regional& regional = state.regional();
  const int current_year = xl::CivilFromSerial(NowSerial()).year;
  WorkOrderLookup lookup(state, ui);

  for (int32_t sheet_no = 1; sheet_no <= 3; ++sheet_no) {
    state.SheetNo = sheet_no;
    schedule.Activate(schedule.Worksheets(state.SheetNo));
    list.Activate(list.Worksheets(state.SheetNo));
    state.OutRow = 1;

    // Both dates are read again on every sheet, the end first. The day count
    // rounds exact halves to the even neighbour (the default rounding mode).
    const double end = ParseDateField(input.end_text, "end", regional, current_year);
    const double start = ParseDateField(input.start_text, "start", regional, current_year);
    const int32_t Days = static_cast<int32_t>(std::nearbyint(end - start));

    for (int32_t k = 0; k <= Days; ++k) {
      const std::string day = xl::FormatDate(start + k, "m/d", regional);
      list.Cells(state.OutRow, 1).SetText(day);
      ++state.OutRow;

      state.SourceRow = kHeadingRow;
      lookup.CopyDetailRow();

      const std::optional<xl::Range> day_cell = FindDay(schedule, day);
      if (!day_cell) {
        ui.Message(day + " not Found !!! ");
        return CommandEnd::kMessage;
      }
      for (int32_t i = 1; i <= kScheduleRows; ++i) {
        const std::string number = xl::Cp950Prefix(schedule.Cells(i, day_cell->Column()).Text(), kNumberBytes);
        if (!IsWorkOrder(number)) continue;
        lookup.LookupWorkOrder(number);
        ++FoundCount;
        ui.CountChanged(FoundCount);
      }
    }
  }

  // The inputs close without being written; their cells are not needed
  // again, so their memory serves the daily list's save and the next run.
  schedule.ActiveWorkbook().saved = true;
  schedule.Quit();
  schedule.ReleaseCells();
  detail.ActiveWorkbook().saved = true;
  detail.Quit();
  detail.ReleaseCells();

  for (int32_t n = 1; n <= 3; ++n) {
    xl::Worksheet& ws = list.Worksheets(n);
    list.Activate(ws);
    list.AllCells(ws).Select();
    list.Selection().AutoFitColumns();
    list.set_caption(kSheetCaptions[n - 1]);
  }
  list.Save(*state.ListServer.workbook);
  list.Quit();
  // Saved, the list's cells are not read again either: with them the last
  // blocks of this run go back, so the next run in the same process starts
  // from fresh memory instead of the leftovers of this one.
  list.ReleaseCells();

  if (input.format_text == "1") FinishBarcodeFormat();
  return CommandEnd::kCompleted;
}

}  // namespace wolist
