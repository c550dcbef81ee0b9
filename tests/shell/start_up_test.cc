#include "shell/start_up.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "support/support.h"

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

// Runs in a directory of its own and goes back afterwards.
class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = CurrentDirectory();
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }
  test::TempDir dir_;
  std::string old_;
};

TEST_F(InDirectory, StartUpSetsTheDatesTheDirectoryAndCreatesTheSettings) {
  State s(std::make_shared<xl::ServerFactory>(xl::Regional{}));
  StartFields f;
  StartUp(s, f);
  EXPECT_EQ(f.start_date, TodayText(xl::Regional{}));
  EXPECT_EQ(f.end_date, f.start_date);
  EXPECT_EQ(s.StartDir, CurrentDirectory());
  EXPECT_EQ(s.SettingsPath, s.StartDir + "/setup.xls");
  EXPECT_TRUE(test::FileExists(dir_.File("setup.xls")));
  EXPECT_EQ(s.SchedulePath, "");
}

TEST_F(InDirectory, AFailedLoadKeepsTheDatesAlreadySet) {
  class Refusing : public xl::ServerFactory {
   public:
    Refusing() : ServerFactory(xl::Regional{}) {}
    std::unique_ptr<xl::Application> Start() override { throw xl::ServerError("cannot start"); }
  };
  State s(std::make_shared<Refusing>());
  StartFields f;
  EXPECT_THROW(StartUp(s, f), xl::ServerError);
  EXPECT_EQ(f.start_date, TodayText(xl::Regional{}));
  EXPECT_EQ(f.end_date, f.start_date);
  EXPECT_EQ(s.StartDir, CurrentDirectory());
}

}  // namespace
}  // namespace wolist
