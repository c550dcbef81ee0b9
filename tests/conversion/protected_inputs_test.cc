// Inputs protected with a password: with Excel's built-in one the daily list
// is the one their plain twins give; with the user's own the run stops with
// the warning that names the file and says what to do (Apache POI's fixtures,
// tests/tools/make_protected_xls.sh).
#include <gtest/gtest.h>

#include "conversion/conversion.h"
#include "conversion/conversion_support.h"
#include "spreadsheet/formats/open.h"
#include "support/support.h"

namespace wolist::test {
namespace {

// What one conversion leaves behind, copied out of its directory so that two runs can be compared
// after both directories have gone out of scope.
struct Outcome {
  CommandEnd end;
  RecordingPort ui;
  std::string list;  // CC.xls's bytes
  std::vector<std::vector<std::string>> sheets;
};

// Runs one conversion on two fixtures with a directory of its own as StartDir, and looks for
// CC.xls there afterwards. If the run left none, list and sheets stay empty. Both are filled
// before the return because dir does not outlive this call.
Outcome Convert(const std::string& schedule, const std::string& detail) {
  TempDir dir;
  State state(std::make_shared<xl::ServerFactory>(xl::Regional()));
  state.StartDir = dir.path();
  state.SchedulePath = FixturePath("protected/" + schedule);
  state.DetailPath = FixturePath("protected/" + detail);
  Outcome run;
  run.end = RunConversion(state, {"2026/12/15", "2026/12/16", "0"}, run.ui);
  if (FileExists(dir.File("CC.xls"))) {
    run.list = ReadFile(dir.File("CC.xls"));
    std::unique_ptr<xl::Workbook> wb = xl::ReadWorkbookFile(dir.File("CC.xls"));
    for (size_t s = 0; s < wb->sheets().size(); ++s) run.sheets.push_back(SheetLines(*wb, s));
  }
  return run;
}

TEST(ProtectedInputs, BuiltInPasswordGivesTheListOfThePlainTwins) {
  const Outcome plain = Convert("schedule_plain.xls", "detail_plain.xls");
  ASSERT_EQ(plain.end, CommandEnd::kCompleted);
  // Fatal, since sheets[0] is read next and must exist.
  ASSERT_EQ(plain.sheets.size(), 3u);
  // Each bar moves one column on: No.1 is in column 1, Qty1 in 2, 品名1 in 4, and the fourteen bars
  // put Due1 in 18.
  const std::string heading = "No.1|Qty1||品名1" + std::string(14, '|') + "Due1";
  EXPECT_EQ(plain.sheets[0], (std::vector<std::string>{"12/15", heading, "BWG-000101|4|2026/12/3|螺絲", "BWF-000102|1",
                                                        "BWG-000103|2.5|2026/12/4|Bolt", "12/16", heading,
                                                        "BWG-000201|7|2026/12/5|墊片", "BWX-9"}));
  EXPECT_EQ(plain.ui.counts.size(), 15u);
  struct Case {
    const char* schedule;
    const char* detail;
  } cases[] = {{"schedule_velvet.xls", "detail_plain.xls"},
               {"schedule_plain.xls", "detail_velvet.xls"},
               {"schedule_velvet.xls", "detail_velvet.xls"}};
  // The built-in password is tried on the schedule alone, the detail alone and then both, so a
  // failure shows which input caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schedule) + " + " + c.detail);
    const Outcome run = Convert(c.schedule, c.detail);
    EXPECT_EQ(run.end, CommandEnd::kCompleted);
    EXPECT_EQ(run.ui.boxes, plain.ui.boxes);
    EXPECT_EQ(run.ui.counts, plain.ui.counts);
    EXPECT_EQ(run.sheets, plain.sheets);
    // Compared inside EXPECT_TRUE so that a mismatch prints this message and not two binary files.
    EXPECT_TRUE(run.list == plain.list) << "CC.xls differs in its bytes";
  }
}

TEST(ProtectedInputs, OwnPasswordStopsTheRunNamingTheFile) {
  // The schedule opens, as the test above shows for the same fixture, so the warning can only come
  // from the detail file.
  const Outcome run = Convert("schedule_velvet.xls", "detail_password.xls");
  EXPECT_EQ(run.end, CommandEnd::kWarning);
  EXPECT_EQ(run.ui.boxes, (std::vector<std::string>{"warning: Can't Open Excel BB !!"}));
  EXPECT_EQ(run.ui.details, (std::vector<std::string>{"Cannot open '" + FixturePath("protected/detail_password.xls") +
                                                      "': " + std::string(xl::kPasswordNeeded)}));
  // Convert leaves list empty when there is no CC.xls, so the stopped run saved no partial list.
  EXPECT_TRUE(run.list.empty());
}

}  // namespace
}  // namespace wolist::test
