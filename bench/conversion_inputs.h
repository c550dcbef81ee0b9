// Generated inputs of a conversion run: a production schedule and a
// work-order detail workbook shaped like the office's.
//
// Schedule: three sheets; row 1 holds the days from 2026/1/1 on, one column
// each from column 2 (every other day a date cell, the others "m/d" texts),
// column 1 row labels. Under each day, `orders_per_day` cells from row 2:
// mostly work-order numbers of the four kinds (some with a remark after the
// number, about 1 in 20 not in the detail workbook), now and then a note.
// Detail: four sheets, a title in row 1 and headings in row 2, then
// `detail_rows` work orders: the number in column 3 (some longer than 10
// bytes), columns 4 to 24 a mix of texts, Chinese words, numbers and dates.
// Everything is deterministic. CountingPort runs a command as the batch mode
// does; Convert runs a whole conversion of the inputs with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "conversion/conversion.h"
#include "program/state.h"
#include "program/user_port.h"
#include "spreadsheet/application.h"

#include "spreadsheet/formats/open.h"
#include "spreadsheet/regional.h"
#include "spreadsheet/workbook.h"

namespace wolist::bench {

struct ConversionShape {
  int32_t days = 31;
  int32_t orders_per_day = 25;  // per day column, at most 299
  int32_t detail_rows = 10000;  // per detail sheet
};

struct ConversionInputs {
  std::string schedule_path, detail_path;
  std::string from, to;       // the date range as typed: "2026/1/1" ...
  uint64_t input_bytes = 0;   // both files together
};

namespace gen {

// The work-order number of detail row i (0-based) of a detail sheet (1-4).
inline std::string Number(int sheet, int32_t i) {
  char buf[32];
  switch (sheet) {
    case 1: std::snprintf(buf, sizeof buf, "BWG-%06d", i); break;
    case 2: std::snprintf(buf, sizeof buf, "BWF-%06d", i); break;
    case 3: std::snprintf(buf, sizeof buf, "BWD-%06d", i); break;
    default: std::snprintf(buf, sizeof buf, "BWG-%03dP%02d", i / 100 % 1000, i % 100); break;
  }
  return buf;
}

inline uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

inline uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace gen

// Writes "schedule.xls" and "detail.xls" into `dir`.
inline ConversionInputs WriteConversionInputs(const std::string& dir, const ConversionShape& shape) {
  const xl::Regional regional;
  const double first_day = xl::SerialFromCivil({2026, 1, 1});
  const char* words[] = {"主機板", "Server", "無線網卡", "cable 1.5m", "電源供應器", "Wireless AP", "硬碟 2TB", "keyboard"};
  const char* notes[] = {"換線", "note: check", "急件", "12 pcs"};

  ConversionInputs in;
  in.schedule_path = dir + "/schedule.xls";
  in.detail_path = dir + "/detail.xls";
  in.from = xl::FormatDate(first_day, "YYYY/M/D", regional);
  in.to = xl::FormatDate(first_day + shape.days - 1, "YYYY/M/D", regional);

  {
    xl::Workbook wb;
    const uint32_t date_style = wb.InternStyle(xl::Style{0, "yyyy/m/d"});
    for (int s = 1; s <= 3; ++s) {
      xl::Worksheet& ws = wb.AddSheet("Line " + std::to_string(s));
      for (int32_t r = 1; r <= shape.orders_per_day + 1; ++r) {
        ws.Put(r, 1, xl::Value::Text(r == 1 ? "Day" : "Slot " + std::to_string(r - 1)), 0);
        for (int32_t d = 0; d < shape.days; ++d) {
          const int32_t c = d + 2;
          if (r == 1) {
            if (d % 2) ws.Put(r, c, xl::Value::Date(first_day + d), date_style);
            else ws.Put(r, c, xl::Value::Text(xl::FormatDate(first_day + d, "m/d", regional)), 0);
            continue;
          }
          const uint32_t h = gen::Mix(static_cast<uint32_t>(s * 1000003 + d * 4099 + r));
          std::string text;
          if (h % 50 == 0) {
            text = notes[h / 50 % 4];
          } else {
            const int kind = 1 + static_cast<int>(h / 7 % 4);
            // About 1 in 20 numbers lies past the detail rows: not found.
            const int32_t row = static_cast<int32_t>(h / 31 % (shape.detail_rows + shape.detail_rows / 20));
            text = gen::Number(kind, row);
            if (h % 9 == 0) text += " 急";
          }
          ws.Put(r, c, xl::Value::Text(text), 0);
        }
      }
    }
    xl::WriteFileAtomic(in.schedule_path, xl::WriteWorkbookBytes(wb));
  }

  {
    xl::Workbook wb;
    const uint32_t date_style = wb.InternStyle(xl::Style{0, "yyyy/m/d"});
    for (int s = 1; s <= 4; ++s) {
      xl::Worksheet& ws = wb.AddSheet("Kind " + std::to_string(s));
      ws.Put(1, 1, xl::Value::Text("工單明細 " + std::to_string(s)), 0);
      for (int32_t c = 3; c <= 24; ++c) ws.Put(2, c, xl::Value::Text("Field " + std::to_string(c)), 0);
      for (int32_t i = 0; i < shape.detail_rows; ++i) {
        const int32_t r = i + 3;
        std::string number = gen::Number(s, i);
        if (i % 13 == 0) number += "-A";
        ws.Put(r, 3, xl::Value::Text(number), 0);
        for (int32_t c = 4; c <= 24; ++c) {
          const uint32_t h = gen::Mix(static_cast<uint32_t>(s * 7919 + r * 131 + c));
          switch (c % 3) {
            case 0: ws.Put(r, c, xl::Value::Number((h % 100000) / 4.0), 0); break;
            case 1: ws.Put(r, c, xl::Value::Text(std::string(words[h % 8]) + " " + std::to_string(h % 50)), 0); break;
            default: ws.Put(r, c, xl::Value::Date(first_day - 30 + h % 400), date_style); break;
          }
        }
      }
    }
    xl::WriteFileAtomic(in.detail_path, xl::WriteWorkbookBytes(wb));
  }
  in.input_bytes = gen::FileSize(in.schedule_path) + gen::FileSize(in.detail_path);
  return in;
}

// The port a benchmark runs a command with: it keeps the count, as the batch
// mode does, and a box ends the benchmark, since none is expected.
class CountingPort : public UserPort {
 public:
  void Warning(const std::string& text, const std::string& detail) override {
    throw std::runtime_error("warning: " + text + " (" + detail + ")");
  }
  void Message(const std::string& text) override { throw std::runtime_error("message: " + text); }
  void CountChanged(int32_t count) override { count_ = count; }
  int32_t count() const { return count_; }

 private:
  int32_t count_ = 0;
};

// Converts the inputs' whole date range in dir (as StartDir, where CC.xls
// goes); returns the count of work orders. A run that does not complete
// ends the benchmark.
inline int32_t Convert(const std::string& dir, const ConversionInputs& in) {
  State state(std::make_shared<xl::ServerFactory>(xl::Regional()));
  state.StartDir = dir;
  state.SchedulePath = in.schedule_path;
  state.DetailPath = in.detail_path;
  CountingPort ui;
  if (RunConversion(state, {in.from, in.to, "0"}, ui) != CommandEnd::kCompleted) {
    throw std::runtime_error("the conversion did not complete");
  }
  return ui.count();
}

// How a series of runs in one process ends against how it began: the last
// run against the first, and, steadier on a shared machine where one run
// may take a third more than the next, the median of the last three against
// the median of the first three. `cpu` may be empty.
inline void PrintRunAfterRun(const std::vector<double>& wall, const std::vector<double>& cpu) {
  if (wall.size() < 2) return;
  const auto median3 = [](const std::vector<double>& v, size_t from) {
    std::vector<double> three(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + 3));
    std::sort(three.begin(), three.end());
    return three[1];
  };
  std::printf("last/first: %.2f wall", wall.back() / wall.front());
  if (!cpu.empty() && cpu.front() > 0) std::printf(", %.2f CPU", cpu.back() / cpu.front());
  if (wall.size() >= 6) {
    std::printf("; median of the last 3 / first 3: %.2f wall", median3(wall, wall.size() - 3) / median3(wall, 0));
    if (cpu.size() >= 6 && median3(cpu, 0) > 0) std::printf(", %.2f CPU", median3(cpu, cpu.size() - 3) / median3(cpu, 0));
  }
  std::printf(" (goal: at most 1.2)\n");
}

}  // namespace wolist::bench
