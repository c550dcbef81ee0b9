// The error box's rules, the paths joined to StartDir and today's date text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "program/error_box.h"
#include "program/state.h"
#include "program/system.h"

namespace wolist {
namespace {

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

TEST(ErrorBox, TitleIsTheProgramNameCutAtItsFirstDot) {
  struct Case {
    std::string path, title;
  };
  for (const Case& c : {Case{"/usr/local/bin/wolist", "wolist"},
                        {"WOLIST.EXE", "Wolist"},
                        {"/opt/a.b/Project1.exe", "Project1"},
                        {"my.prog.exe", "my"},
                        {"/x/WoList", "Wolist"},
                        {"工單List.exe", "工單list"}}) {
    EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
  }
}

TEST(StartDir, PathsAlwaysInsertTheSeparator) {
  State s(std::make_shared<xl::ServerFactory>(xl::Regional{}));
  SetStartDir(s, "/");
  EXPECT_EQ(s.StartDir, "/");
  EXPECT_EQ(s.SettingsPath, "//setup.xls");
  EXPECT_EQ(s.DailyListPath, "//CC.xls");
  EXPECT_EQ(s.BarcodePath, "//DD.xls");
  SetStartDir(s, "/home/生產");
  EXPECT_EQ(s.SettingsPath, "/home/生產/setup.xls");
  EXPECT_EQ(s.DailyListPath, "/home/生產/CC.xls");
  EXPECT_EQ(s.BarcodePath, "/home/生產/DD.xls");
}

TEST(StartDir, TodayParsesBackUnderEveryRegionalSetting) {
  for (const xl::Regional& r : {xl::Regional{"/", xl::DateOrder::kYMD}, xl::Regional{".", xl::DateOrder::kDMY},
                                xl::Regional{"-", xl::DateOrder::kMDY}}) {
    std::string today = TodayText(r);
    SCOPED_TRACE(today);
    EXPECT_EQ(today.find_first_not_of("0123456789" + r.date_separator), std::string::npos);
    EXPECT_EQ(today.find(r.date_separator), 4u) << "the year comes first";
    auto parsed = xl::ParseDateTime(today, r);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, std::floor(NowSerial()));
  }
}

}  // namespace
}  // namespace wolist
