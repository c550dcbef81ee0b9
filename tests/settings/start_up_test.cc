#include "settings/start_up.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "program/system.h"
#include "support/refusing_factory.h"
#include "support/support.h"

namespace wolist {
namespace {

// Runs in a directory of its own and goes back afterwards.
class StartUpTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::InDirectory in_dir_{dir_.path()};
};

TEST_F(StartUpTest, SetsTheDatesTheDirectoryAndCreatesTheSettings) {
  State s(std::make_shared<xl::ServerFactory>(xl::Regional{}));
  StartFields f;
  StartUp(s, f);
  EXPECT_EQ(f.start_date, TodayText(xl::Regional{}));
  EXPECT_EQ(f.end_date, f.start_date);
  EXPECT_EQ(s.StartDir, CurrentDirectory());
  EXPECT_EQ(s.SettingsPath, s.StartDir + kPathSeparator + "setup.xls");
  EXPECT_TRUE(test::FileExists(dir_.File("setup.xls")));
  EXPECT_EQ(s.SchedulePath, "");
}

TEST_F(StartUpTest, AFailedLoadKeepsTheDatesAlreadySet) {
  State s(std::make_shared<test::RefusingFactory>());
  StartFields f;
  EXPECT_THROW(StartUp(s, f), xl::ServerError);
  EXPECT_EQ(f.start_date, TodayText(xl::Regional{}));
  EXPECT_EQ(f.end_date, f.start_date);
  EXPECT_EQ(s.StartDir, CurrentDirectory());

  // The windows' form: the same, the failure returned.
  StartFields g;
  std::exception_ptr error = StartUpCatching(s, g);
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), xl::ServerError);
  EXPECT_EQ(g.start_date, f.start_date);
}

}  // namespace
}  // namespace wolist
