// The .xls workbook reader through the entry that Workbooks.Open uses. An
// input that is not a compound file is taken as the BIFF8 "Workbook" stream
// and wrapped in one by the engine's own writer, so that mutations work on
// records rather than on the container.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_common.h"
#include "spreadsheet/formats/cfb_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr char kOle[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size >= 8 && std::memcmp(data, kOle, 8) == 0) {
    wolist::fuzz::OpenAndSave(bytes);
  } else {
    wolist::fuzz::OpenAndSave(wolist::xl::WriteCfb({{"Workbook", std::string(bytes)}}));
  }
  return 0;
}
