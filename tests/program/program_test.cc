// The error box's rules, the paths joined to StartDir, today's date text, the
// detail of an open failure and the pace of a repainted count.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "program/error_box.h"
#include "program/paced_count.h"
#include "program/state.h"
#include "program/system.h"
#include "program/user_port.h"
#include "spreadsheet/application.h"
#include "support/support.h"

namespace wolist {
namespace {

// Only the last character decides. In ASCII the quote, ")", "-" and "!" come before the full stop
// and get none, while "/", digits, letters and Chinese characters come after it and do. A message
// that already ends in one is left alone, and an empty one stays empty.
TEST(ErrorBox, AppendsAFullStopAfterACharacterThatSortsAboveIt) {
  struct Case {
    std::string message, shown;
  };
  for (const Case& c : {Case{"", ""},
                        {"Cannot open 'a.xls'", "Cannot open 'a.xls'"},  // "'" sorts below "."
                        {"Disk full", "Disk full."},
                        {"Done.", "Done."},
                        {"Can't Open Excel AA !!", "Can't Open Excel AA !!"},
                        {"(1)", "(1)"},
                        {"a-", "a-"},
                        {"path /", "path /."},  // "/" sorts right above "."
                        {"error 21", "error 21."},
                        {"找不到檔案", "找不到檔案."}}) {
    EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
  }
}

TEST(ErrorBox, AnEscapedErrorShowsItsMessage) {
  // Throws the argument with its own type and hands back the caught exception, which the returned
  // pointer keeps alive after the handler ends. Being generic, it also takes a value that is no
  // std::exception.
  auto thrown = [](auto error) {
    try {
      throw error;
    } catch (...) {
      return std::current_exception();
    }
  };
  EXPECT_EQ(EscapedErrorText(thrown(std::runtime_error("Disk full"))), "Disk full.");
  EXPECT_EQ(EscapedErrorText(thrown(std::runtime_error("Cannot open 'a.xls'"))), "Cannot open 'a.xls'");
  // An int has no what() to read, so a fixed text is shown.
  EXPECT_EQ(EscapedErrorText(thrown(42)), "Unknown error.");
}

// The folders are taken off first, so the dot in "/opt/a.b/" does not cut the title. What remains
// ends at its first dot, and its first letter becomes upper case and the rest lower: "WoList"
// gives "Wolist". Chinese characters pass through unchanged.
TEST(ErrorBox, TitleIsTheProgramNameCutAtItsFirstDot) {
  struct Case {
    std::string path, title;
  };
  for (const Case& c : {Case{"/usr/local/bin/wolist", "wolist"},
                        {"WOLIST.EXE", "Wolist"},
                        {"/opt/a.b/Project1.exe", "Project1"},
                        {"my.prog.exe", "my"},
                        {"/x/WoList", "Wolist"},
                        {"工單List.exe", "工單list"},
                        {"C:\\Program Files\\wolist\\WOLIST.EXE", "Wolist"}}) {
    EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
  }
}

// The three file paths are StartDir, a separator and a fixed name, with no look at how StartDir
// ends. A root therefore yields a doubled separator, and the comparison is on that exact text.
TEST(StartDir, PathsAlwaysInsertTheSeparator) {
  struct Case {
    std::string dir, settings, list, barcode;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:\\", "C:\\\\setup.xls", "C:\\\\CC.xls", "C:\\\\DD.xls"},
      {"D:\\生產", "D:\\生產\\setup.xls", "D:\\生產\\CC.xls", "D:\\生產\\DD.xls"},
      {"\\\\server\\工單", "\\\\server\\工單\\setup.xls", "\\\\server\\工單\\CC.xls", "\\\\server\\工單\\DD.xls"},
  };
#else
  const Case cases[] = {
      {"/", "//setup.xls", "//CC.xls", "//DD.xls"},
      {"/home/生產", "/home/生產/setup.xls", "/home/生產/CC.xls", "/home/生產/DD.xls"},
  };
#endif
  // One State serves all cases, so each SetStartDir call has to replace all four values of the
  // call before.
  State s(std::make_shared<xl::ServerFactory>(xl::Regional{}));
  for (const Case& c : cases) {
    SetStartDir(s, c.dir);
    EXPECT_EQ(s.StartDir, c.dir);
    EXPECT_EQ(s.SettingsPath, c.settings);
    EXPECT_EQ(s.DailyListPath, c.list);
    EXPECT_EQ(s.BarcodePath, c.barcode);
  }
}

TEST(StartDir, AbsolutePaths) {
  struct Case {
    std::string path;
    bool absolute;
  };
#ifdef _WIN32
  // A leading backslash is enough without a drive, but a drive letter without one is not:
  // "C:a.xls" depends on the current directory of that drive.
  const Case cases[] = {{"C:\\a.xls", true}, {"c:/a.xls", true},   {"\\\\server\\a.xls", true},
                        {"\\a.xls", true},    {"a.xls", false},     {"生產\\a.xls", false},
                        {"C:a.xls", false},    {"", false}};
#else
  // Here only a leading slash counts, so a Windows path is an ordinary relative name.
  const Case cases[] = {{"/a.xls", true}, {"a.xls", false}, {"生產/a.xls", false}, {"C:\\a.xls", false}, {"", false}};
#endif
  for (const Case& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

#ifdef _WIN32
// The current directory as Windows reports it: "C:\" at the root of a
// drive, no trailing "\" elsewhere, Chinese names intact.
TEST(StartDir, CurrentDirectoryAsTheSystemReportsIt) {
  // Declared before at_root and so destroyed after it: the process has left this directory by
  // then, and Windows does not remove a current directory.
  test::TempDir dir;
  std::filesystem::path chinese = test::PathOf(dir.File("生產資料"));
  std::filesystem::create_directory(chinese);
  test::InDirectory at_root("C:\\");  // and back to the directory before at the end
  EXPECT_EQ(CurrentDirectory(), "C:\\");
  std::filesystem::current_path(chinese);
  EXPECT_EQ(CurrentDirectory(), dir.File("生產資料"));
}
#endif

TEST(StartDir, ExitClearsThePathsAndReleasesEverySlot) {
  State s(std::make_shared<xl::ServerFactory>(xl::Regional{}));
  SetStartDir(s, "/home/生產");
  s.SchedulePath = "/a.xls";
  s.DetailPath = "/b.xls";
  for (xl::ServerSlot* slot : {&s.ScheduleServer, &s.DetailServer, &s.ListServer, &s.AuxServer}) {
    // Fills the slot with a started server and a workbook, so that the null checks after
    // ReleaseAtExit prove something was let go.
    slot->workbook = &slot->Start(*s.factory).Add();
  }
  s.ReleaseAtExit();
  // Includes the three paths that SetStartDir derived, not just the ones set by hand above.
  for (const std::string* path : {&s.StartDir, &s.SettingsPath, &s.SchedulePath, &s.DetailPath, &s.DailyListPath,
                                  &s.BarcodePath}) {
    EXPECT_EQ(*path, "");
  }
  for (xl::ServerSlot* slot : {&s.ScheduleServer, &s.DetailServer, &s.ListServer, &s.AuxServer}) {
    EXPECT_EQ(slot->workbook, nullptr);
    EXPECT_EQ(slot->server, nullptr);
  }
}

// The text puts a four-digit year first whatever the regional date order, using only the regional
// separator. It must still parse to the same day where the setting puts the day or the month
// first.
TEST(StartDir, TodayParsesBackUnderEveryRegionalSetting) {
  for (const xl::Regional& r : {xl::Regional{"/", xl::DateOrder::kYMD}, xl::Regional{".", xl::DateOrder::kDMY},
                                xl::Regional{"-", xl::DateOrder::kMDY}}) {
    std::string today = TodayText(r);
    SCOPED_TRACE(today);
    EXPECT_EQ(today.find_first_not_of("0123456789" + r.date_separator), std::string::npos);
    EXPECT_EQ(today.find(r.date_separator), 4u) << "the year comes first";
    auto parsed = xl::ParseDateTime(today, r);
    ASSERT_TRUE(parsed);
    // NowSerial carries the time of day as a fraction; rounding down leaves the date that the text
    // holds.
    EXPECT_EQ(*parsed, std::floor(NowSerial()));
  }
}

// The kind of error decides whether the file is put in front of its text, and an empty path
// overrides both: the message then names the missing choice and drops the error's own text.
TEST(OpenFailureDetail, NamesTheFileAndTheCause) {
  struct Case {
    const char* name;
    std::string path;
    std::exception_ptr error;
    std::string detail;
  };
  const Case cases[] = {
      {"file error: its own text names the file", "/d/排程.xls",
       std::make_exception_ptr(xl::FileError("Cannot open '/d/排程.xls': permission denied")),
       "Cannot open '/d/排程.xls': permission denied"},
      {"server error: the file is put before it", "/d/排程.xls",
       std::make_exception_ptr(xl::ServerError("the spreadsheet server cannot be started")),
       "Cannot open '/d/排程.xls': the spreadsheet server cannot be started"},
      {"no path: nothing was chosen", "", std::make_exception_ptr(xl::FileError("Cannot open '': the file does not exist")),
       "No file has been chosen for the production schedule: choose it in the settings (設定)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Thrown again and caught as the base class, so OpenFailureDetail has to tell a FileError from
    // a ServerError by itself.
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(OpenFailureDetail("the production schedule", c.path, e), c.detail);
    }
  }
}

TEST(PacedCount, FirstAtOnceThenOncePerIntervalAndTheLastAlways) {
  using std::chrono::milliseconds;
  // A clock moved by hand, which the lambda below reads by reference, so the pace is exact and the
  // test never waits.
  PacedCount::Clock::time_point now{};
  std::vector<int32_t> shown;
  PacedCount count([&](int32_t c) { shown.push_back(c); }, milliseconds(15), [&] { return now; });
  {
    // Counted every millisecond for 100 ms: shown at 0, 15, 30, ... 90, and
    // the last one when the run ends.
    PacedCount::Run run(count);
    // 90 is the last count shown on time; 91 to 99 are held, each replacing the one before, until
    // the end of the Run's scope shows 99.
    for (int ms = 0; ms < 100; ++ms, now += milliseconds(1)) count.Set(ms);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 15, 30, 45, 60, 75, 90, 99}));

  // Counted seldom: every count shows; one held back shows before a box.
  shown.clear();
  // Outside a Run the same pace applies. Count 1 comes long after the last one shown and count 2
  // comes 16 ms later, so both show; count 3 comes at the same instant as 2 and is held.
  now += milliseconds(500);
  count.Set(1);
  now += milliseconds(16);
  count.Set(2);
  count.Set(3);
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 2}));
  count.Flush();
  // The second Flush finds nothing held and must not show 3 again.
  count.Flush();
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3}));

  // A new run shows its first count at once, however soon it starts.
  shown.clear();
  {
    // The clock has not moved since count 2 was shown, so only the start of a Run can let 7
    // through at once. Its end then has nothing held, and 7 appears just once.
    PacedCount::Run run(count);
    count.Set(7);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{7}));
}

}  // namespace
}  // namespace wolist
