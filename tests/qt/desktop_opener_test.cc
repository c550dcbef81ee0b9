// The desktop's opener, with stand-ins for xdg-open put first on PATH: the
// path reaches it as one argument, untouched by any shell, and its exit
// status becomes the cause of a failure, also one that comes after Open
// has returned.
#include "qt/desktop_opener.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/qt_app.h"
#include "support/support.h"

namespace wolist {
namespace {

using namespace std::chrono_literals;

// PATH holds only a folder whose "xdg-open" is `script` (none when empty;
// "{dir}" stands for the folder), for as long as it lives.
class FakeXdgOpen {
 public:
  explicit FakeXdgOpen(const std::string& script) : path_(qgetenv("PATH")) {
    if (!script.empty()) {
      const std::string file = dir_.File("xdg-open");
      std::string text = script;
      for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir_.path());
      test::WriteFile(file, "#!/bin/sh\n" + text);
      std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    qputenv("PATH", QByteArray::fromStdString(dir_.path()));
  }
  ~FakeXdgOpen() { qputenv("PATH", path_); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  test::TempDir dir_;
  QByteArray path_;
};

std::string Failure(DesktopOpener& opener, const std::string& path) {
  try {
    opener.Open(path);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(DesktopOpener, HandsThePathOverAsOneArgument) {
  test::TempDir dir;
  const std::string path = dir.File("列印 'DD' \"$(touch shell-ran)\" `x`;*.pdf");
  test::WriteFile(path, "%PDF-1.4");
  FakeXdgOpen fake("printf '%s\\n' \"$#\" \"$1\" > '{dir}/args'\n");
  DesktopOpener opener(nullptr);
  EXPECT_EQ(Failure(opener, path), "");
  EXPECT_EQ(test::ReadFile(fake.File("args")), "1\n" + path + "\n");
  EXPECT_FALSE(test::FileExists(dir.File("shell-ran")));
  EXPECT_FALSE(test::FileExists("shell-ran"));
}

TEST(DesktopOpener, ExitStatusGivesTheCause) {
  struct Case {
    const char* script;
    std::string cause;
  } cases[] = {
      {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3\n",
       "the desktop has no program to open this kind of file (xdg-open: no method available for opening "
       "'/x/DD.pdf')"},
      {"exit 2\n", "the file does not exist"},
      {"exit 4\n", "the program that opens this kind of file failed"},
      {"exit 1\n", "the desktop's opener xdg-open failed with exit status 1"},
      {"kill -9 $$\n", "the desktop's opener xdg-open ended abnormally"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FakeXdgOpen fake(c.script);
    DesktopOpener opener(nullptr);
    EXPECT_EQ(Failure(opener, "/x/DD.pdf"), c.cause);
  }
  FakeXdgOpen none("");
  DesktopOpener opener(nullptr);
  EXPECT_TRUE(Failure(opener, "/x/DD.pdf").starts_with("the desktop's opener xdg-open cannot be started: "));
}

// Without a desktop environment xdg-open stays with the viewer: Open does
// not wait for it, and a failure it reports later still reaches the window.
TEST(DesktopOpener, ALaterFailureIsReportedFromTheEventLoop) {
  FakeXdgOpen fake("/bin/sleep 0.3; echo 'viewer: cannot read the file' >&2; exit 4\n");
  std::string reported;
  DesktopOpener opener([&](const std::string& path, const std::string& cause) { reported = path + ": " + cause; },
                       50ms);
  EXPECT_EQ(Failure(opener, "/x/DD.pdf"), "");
  EXPECT_EQ(reported, "");
  QTRY_COMPARE_WITH_TIMEOUT(reported,
                            std::string("/x/DD.pdf: the program that opens this kind of file failed (viewer: cannot "
                                        "read the file)"),
                            5000);
}

// An opener gone before xdg-open ends reports nothing to the window it
// belonged to.
TEST(DesktopOpener, NothingIsReportedAfterTheOpenerIsGone) {
  FakeXdgOpen fake("/bin/sleep 0.2; exit 4\n");
  bool reported = false;
  {
    DesktopOpener opener([&](const std::string&, const std::string&) { reported = true; }, 20ms);
    EXPECT_EQ(Failure(opener, "/x/DD.pdf"), "");
  }
  QTest::qWait(600);
  EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace wolist
