// Nothing saved is lost and no input is written.
//
// The commands that save "CC.xls", "DD.xls" and "setup.xls" run in a child
// process traced with ptrace, which is killed (SIGKILL) at every system call
// it makes, before and after the call: the file on disk must then be the
// complete earlier file or the complete new one. A full file system and a
// read-only folder must give an error that names the file and leave the
// earlier file as it was. The schedule and detail workbooks, and "CC.xls"
// when the barcode build reads it, must keep their bytes, inode and times
// through runs that complete, end early, fail or get killed.
#ifdef _WIN32
#include <gtest/gtest.h>

// These tests stand on fork, ptrace, resource limits, mount namespaces and
// inode numbers, none of which Windows has. What the save does there when
// Windows refuses it (a file held open by another program, a read-only
// file, a missing folder) is tested in xls_writer_test.cc and batch_test.cc.
namespace wolist::test {
namespace {

constexpr const char* kNoFork = "Windows has no fork or ptrace to kill a save at each system call";

TEST(SaveSafety, KilledAtEverySystemCallTheFileIsEarlierOrNew) { GTEST_SKIP() << kNoFork; }

TEST(SaveSafety, FullDiskAndReadOnlyFolderGiveAnErrorAndKeepTheFile) {
  GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk, nor read-only folders";
}

TEST(SaveSafety, InputsAreNeverWritten) { GTEST_SKIP() << kNoFork << ", nor inode numbers and change times to compare"; }

}  // namespace
}  // namespace wolist::test

#else

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "barcode/barcode_build.h"
#include "conversion/conversion.h"
#include "conversion/conversion_support.h"
#include "settings/settings_store.h"
#include "support/child_process.h"
#include "support/support.h"

namespace wolist::test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A file as it lies on disk: its bytes and the marks a write or a
// replacement leaves (inode, modification and change times).
struct FileState {
  bool exists = false;
  std::string bytes;
  ino_t inode = 0;
  timespec mtime{}, ctime{};

  bool operator==(const FileState& o) const {
    return exists == o.exists && bytes == o.bytes && inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileState Snapshot(const std::string& path) {
  FileState f;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.bytes = S_ISREG(st.st_mode) ? ReadFile(path) : "";
  f.inode = st.st_ino;
  f.mtime = st.st_mtim;
  f.ctime = st.st_ctim;
  return f;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The folder the program starts in: the two inputs, "setup.xls" naming
// them, and whatever the commands save there. The schedule holds two days,
// 12/14 and 12/15, so that two runs give different daily lists.
class Desk {
 public:
  Desk() {
    WriteBook(dir.File("schedule.xls"),
              {{{5, 2, T("12/14")}, {6, 2, T("BWG-0001")}, {5, 3, T("12/15")}, {6, 3, T("BWG-0002")},
                {7, 3, T("BWG-0001")}},
               {{5, 2, T("12/14")}, {5, 3, T("12/15")}, {6, 3, T("BWF-0003")}},
               {{5, 2, T("12/14")}, {5, 3, T("12/15")}}});
    WriteBook(dir.File("detail.xls"),
              {{{2, 3, T("單號")}, {3, 3, T("BWG-0001")}, {3, 4, T("主機板")}, {4, 3, T("BWG-0002")}, {4, 5, T("x")}},
               {{2, 3, T("單號")}, {3, 3, T("BWF-0003")}, {3, 6, T("網卡")}},
               {},
               {}});
    WriteBook(dir.File("setup.xls"), {{{1, 1, T("生產資料檔路徑")}, {1, 2, T("工單明細檔路徑")},
                                       {2, 1, T(dir.File("schedule.xls"))}, {2, 2, T(dir.File("detail.xls"))}}});
  }

  // A state as the program has it after start-up in this folder.
  State Started() const {
    State s(std::make_shared<xl::ServerFactory>(xl::Regional()));
    s.StartDir = dir.path();
    s.SettingsPath = dir.File("setup.xls");
    s.DailyListPath = dir.File("CC.xls");
    s.BarcodePath = dir.File("DD.xls");
    s.SchedulePath = dir.File("schedule.xls");
    s.DetailPath = dir.File("detail.xls");
    return s;
  }

  CommandEnd Convert(const std::string& day) const {
    State s = Started();
    RecordingPort ui;
    return RunConversion(s, ConversionInput{day, day, "0"}, ui);
  }
  CommandEnd Barcode() const {
    State s = Started();
    RecordingPort ui;
    return RunBarcodeBuild(s, ui);
  }
  void SaveSettingsWith(const std::string& schedule) const {
    State s = Started();
    s.SchedulePath = schedule;
    SaveSettings(s);
  }

  TempDir dir;
};

// A command that saves one file, and how the folder looks before it.
struct SaveCase {
  const char* what;
  const char* file;
  std::function<void(const Desk&)> before;
  std::function<void(const Desk&)> command;
};

std::vector<SaveCase> SaveCases() {
  return {
      {"the conversion run", "CC.xls", [](const Desk& d) { d.Convert("2026/12/14"); },
       [](const Desk& d) { d.Convert("2026/12/15"); }},
      {"the barcode build", "DD.xls",
       [](const Desk& d) {
         d.Convert("2026/12/14");
         d.Barcode();
         d.Convert("2026/12/15");
       },
       [](const Desk& d) { d.Barcode(); }},
      {"the settings save", "setup.xls", [](const Desk&) {},
       [](const Desk& d) { d.SaveSettingsWith("/srv/其他/schedule.xls"); }},
      {"the start-up load creating it", "setup.xls",
       [](const Desk& d) { std::filesystem::remove(d.dir.File("setup.xls")); },
       [](const Desk& d) {
         State s = d.Started();
         LoadSettings(s);
       }},
  };
}

// Puts a file back as it was (or removes it) and removes what a killed save
// left beside it.
void Restore(const Desk& desk, const std::string& file, const FileState& earlier,
             const std::vector<std::string>& names) {
  for (const std::string& n : Names(desk.dir.path()))
    if (std::find(names.begin(), names.end(), n) == names.end() && n != file) std::filesystem::remove(desk.dir.File(n));
  if (earlier.exists) {
    WriteFile(desk.dir.File(file), earlier.bytes);
  } else {
    std::filesystem::remove(desk.dir.File(file));
  }
}

TEST(SaveSafety, KilledAtEverySystemCallTheFileIsEarlierOrNew) {
  for (const SaveCase& c : SaveCases()) {
    SCOPED_TRACE(std::string(c.file) + " saved by " + c.what);
    Desk desk;
    c.before(desk);
    const std::string path = desk.dir.File(c.file);
    const FileState earlier = Snapshot(path);
    const std::vector<std::string> names = Names(desk.dir.path());
    std::map<std::string, FileState> others;
    for (const std::string& n : names)
      if (n != c.file) others[n] = Snapshot(desk.dir.File(n));
    auto body = [&] {
      c.command(desk);
      return std::string();
    };

    // Uninterrupted: the new file, and the number of stops to kill at.
    TracedEnd full = RunAndKillAtStop(body, INT_MAX);
    ASSERT_TRUE(full.end.ok()) << full.end.Describe();
    const std::string fresh = ReadFile(path);
    ASSERT_NE(fresh, earlier.bytes);
    ASSERT_GT(full.stops, 0);

    int kept = 0, replaced = 0;
    std::vector<std::string> faults;
    for (int k = 1; k <= full.stops && faults.size() < 5; ++k) {
      Restore(desk, c.file, earlier, names);
      TracedEnd r = RunAndKillAtStop(body, k);
      std::string at = "killed at stop " + std::to_string(k) + " of " + std::to_string(full.stops) + ": ";
      if (!r.killed && !r.end.ok()) faults.push_back(at + "the command failed: " + r.end.Describe());
      FileState now = Snapshot(path);
      if (now.exists == earlier.exists && now.bytes == earlier.bytes) {
        ++kept;
      } else if (now.exists && now.bytes == fresh) {
        ++replaced;
      } else {
        faults.push_back(at + (now.exists ? "a file of " + std::to_string(now.bytes.size()) +
                                                " bytes, neither earlier nor new"
                                          : "the file is gone"));
      }
      // What a kill may leave: one hidden temporary file beside the target.
      std::vector<std::string> left;
      for (const std::string& n : Names(desk.dir.path()))
        if (std::find(names.begin(), names.end(), n) == names.end() && n != c.file) left.push_back(n);
      if (left.size() > 1 || (left.size() == 1 && !left[0].starts_with(".")))
        faults.push_back(at + "left " + ::testing::PrintToString(left));
      for (const auto& [name, state] : others)
        if (!(Snapshot(desk.dir.File(name)) == state)) faults.push_back(at + name + " was written");
    }
    EXPECT_THAT(faults, IsEmpty());
    EXPECT_GT(kept, 0);      // the kills reached points before the replacement
    EXPECT_GT(replaced, 0);  // and after it
  }
}

std::string Why() { return std::strerror(errno); }

// How the disk refuses a save.
enum class Refusal { kFullDisk, kReadOnlyFolder };

// Fills a folder's file system to the last byte.
void Fill(const std::string& dir) {
  int fd = ::open((dir + "/.filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// Runs the command in a child where the folder cannot take the save. A full
// disk is a small tmpfs mounted over the folder in a private mount namespace
// and filled up; where no namespace can be had (not root), a file size limit
// of 0 makes every write fail instead. A read-only folder is one that user
// "nobody" cannot write (root ignores permissions). The child reports the
// error and what became of the file, one line each, or "skip: <why>".
std::string RunRefused(const Desk& desk, const SaveCase& c, Refusal how) {
  const std::string path = desk.dir.File(c.file);
  return RunInChild([&]() -> std::string {
           if (how == Refusal::kFullDisk) {
             std::map<std::string, std::string> files;
             for (const std::string& n : Names(desk.dir.path())) files[n] = ReadFile(desk.dir.File(n));
             if (::unshare(CLONE_NEWNS) == 0) {
               if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                   ::mount("tmpfs", desk.dir.path().c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
                 return "skip: cannot mount a tmpfs (" + Why() + ")";
               for (const auto& [n, bytes] : files) WriteFile(desk.dir.File(n), bytes);
               Fill(desk.dir.path());
             } else {
               ::signal(SIGXFSZ, SIG_IGN);
               rlimit none{0, 0};
               if (::setrlimit(RLIMIT_FSIZE, &none) != 0) return "skip: cannot limit the file size (" + Why() + ")";
             }
           } else if (::geteuid() == 0) {
             if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
               return "skip: cannot become user nobody (" + Why() + ")";
           }
           const FileState earlier = Snapshot(path);
           const std::vector<std::string> names = Names(desk.dir.path());
           std::string error = "(no error)";
           try {
             c.command(desk);
           } catch (const std::exception& e) {
             error = e.what();
           }
           std::string after = Snapshot(path) == earlier ? "the earlier file is intact" : "the file changed";
           std::string left = Names(desk.dir.path()) == names ? "nothing left beside it" : "files left beside it";
           return error + "\n" + after + "\n" + left;
         })
      .text;
}

TEST(SaveSafety, FullDiskAndReadOnlyFolderGiveAnErrorAndKeepTheFile) {
  for (Refusal how : {Refusal::kFullDisk, Refusal::kReadOnlyFolder}) {
    for (const SaveCase& c : SaveCases()) {
      std::string name = std::string(how == Refusal::kFullDisk ? "full disk: " : "read-only folder: ") + c.file +
                         " saved by " + c.what;
      SCOPED_TRACE(name);
      Desk desk;
      c.before(desk);
      ::chmod(desk.dir.path().c_str(), how == Refusal::kReadOnlyFolder && ::geteuid() != 0 ? 0555 : 0755);
      std::string report = RunRefused(desk, c, how);
      ::chmod(desk.dir.path().c_str(), 0700);
      if (report.starts_with("skip: ")) {
        std::printf("[ SKIPPED  ] %s: %s\n", name.c_str(), report.c_str() + 6);
        continue;
      }
      std::string saving = "Cannot save '" + desk.dir.File(c.file) + "': ";
      if (how == Refusal::kFullDisk) {
        EXPECT_THAT(report,
                    AnyOf(StartsWith(saving + "No space left on device\n"), StartsWith(saving + "File too large\n")));
      } else {
        EXPECT_THAT(report, StartsWith(saving + "Permission denied\n"));
      }
      EXPECT_THAT(report, HasSubstr("\nthe earlier file is intact\nnothing left beside it"));
    }
  }
}

// Runs that complete, end with a box, fail or cannot save: the inputs keep
// their bytes, inode and times, and nothing appears beside them.
TEST(SaveSafety, InputsAreNeverWritten) {
  struct Run {
    const char* what;
    std::function<void(Desk&)> prepare;
    std::function<void(Desk&)> run;
    std::vector<std::string> inputs;
  };
  const std::vector<std::string> both = {"schedule.xls", "detail.xls"};
  auto convert = [](Desk& d) { d.Convert("2026/12/15"); };
  const Run runs[] = {
      {"a conversion that completes", [](Desk&) {}, convert, both},
      {"a conversion over days the schedule lacks", [](Desk&) {},
       [](Desk& d) { EXPECT_EQ(d.Convert("2026/12/20"), CommandEnd::kMessage); }, both},
      {"a conversion without its detail workbook",
       [](Desk& d) { std::filesystem::rename(d.dir.File("detail.xls"), d.dir.File("detail.gone")); },
       [](Desk& d) { EXPECT_EQ(d.Convert("2026/12/15"), CommandEnd::kWarning); }, {"schedule.xls", "detail.gone"}},
      {"a conversion that meets an error value",
       [](Desk& d) {
         WriteBook(d.dir.File("schedule.xls"), {{{5, 2, T("12/15")}, {6, 2, xl::Value::Error(0x2A)}}, {}, {}});
       },
       [](Desk& d) { EXPECT_ANY_THROW(d.Convert("2026/12/15")); }, both},
      {"a conversion that cannot save (CC.xls is a folder)",
       [](Desk& d) { std::filesystem::create_directory(d.dir.File("CC.xls")); },
       [](Desk& d) { EXPECT_ANY_THROW(d.Convert("2026/12/15")); }, both},
      {"a barcode build that completes", convert, [](Desk& d) { d.Barcode(); }, {"CC.xls"}},
      {"a barcode build that cannot save (DD.xls is a folder)",
       [](Desk& d) {
         d.Convert("2026/12/15");
         std::filesystem::create_directory(d.dir.File("DD.xls"));
       },
       [](Desk& d) { EXPECT_ANY_THROW(d.Barcode()); }, {"CC.xls"}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.what);
    Desk desk;
    r.prepare(desk);
    std::map<std::string, FileState> before;
    for (const std::string& n : r.inputs) before[n] = Snapshot(desk.dir.File(n));
    r.run(desk);
    for (const auto& [n, state] : before) {
      EXPECT_TRUE(state.exists) << n;
      EXPECT_TRUE(Snapshot(desk.dir.File(n)) == state) << n << " was written";
    }
    for (const std::string& n : Names(desk.dir.path())) EXPECT_FALSE(n.starts_with(".")) << n << " was left";
  }
}

}  // namespace
}  // namespace wolist::test

#endif  // _WIN32
