#include "settings/start_up.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "program/system.h"
#include "support/support.h"

namespace wolist {
namespace {

// Runs in a directory of its own and goes back afterwards.
class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(test::PathOf(dir_.path()));
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  test::TempDir dir_;
  std::filesystem::path old_;
};

TEST_F(InDirectory, StartUpSetsTheDatesTheDirectoryAndCreatesTheSettings) {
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
