// Windows: a test program writes "\n" line ends, not "\r\n", so that ctest
// and gtest_discover_tests, which read its output on the Linux side of
// Wine, see the test names as written. Linked into every test program.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool kBinaryOutput = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace
