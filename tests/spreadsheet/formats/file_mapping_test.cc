// Reading through the file mapping: the pages a reader gives back stay given
// back, so a large input does not stay resident beside the cells read from
// it (Linux; Windows reads a copy).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "spreadsheet/formats/file_system.h"
#include "support/support.h"

namespace wolist::xl {
namespace {

#ifdef __linux__
// The process's peak resident memory so far (VmHWM), in bytes.
size_t PeakResidentBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  size_t kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtoull(line + 6, nullptr, 10);
  std::fclose(f);
  return kb * 1024;
}
#endif

TEST(FileMapping, PagesGivenBackAreNotTouchedAgain) {
#ifndef __linux__
  GTEST_SKIP() << "Linux maps files; elsewhere the reader gets a copy";
#else
  test::TempDir dir;
  const std::string path = dir.File("large.bin");
  constexpr size_t kMiB = size_t{1} << 20, kFile = 64 * kMiB, kStep = 4 * kMiB;
  {
    const std::string piece(kMiB, 'x');
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (size_t n = 0; n < kFile; n += kMiB) ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), f), piece.size());
    std::fclose(f);
  }
  const size_t peak_before = PeakResidentBytes();
  size_t xs = 0;
  WithFileBytes(path, [&](std::string_view bytes) {
    ASSERT_EQ(bytes.size(), kFile);
    for (size_t at = 0; at < bytes.size(); at += kStep) {
      const std::string_view step = bytes.substr(at, kStep);
      for (size_t i = 0; i < step.size(); i += 4096) xs += step[i] == 'x';
      ReleaseFileBytes(step);
    }
  });
  EXPECT_EQ(xs, kFile / 4096);
  // A step at a time is resident, with the kernel's read-around; the whole
  // file (64 MiB) was, when closing the mapping compared its bytes.
  EXPECT_LT(PeakResidentBytes() - peak_before, 24 * kMiB);
#endif
}

}  // namespace
}  // namespace wolist::xl
