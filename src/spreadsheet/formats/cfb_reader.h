// OLE2 compound file (Compound File Binary) reader: the directory and the
// streams of a file image, including the mini stream for small streams.
// Every sector chain is checked for cycles and bounds; every size is capped
// by the image's size before memory is reserved. Throws FormatError.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wolist::xl {

class CfbReader {
 public:
  explicit CfbReader(std::string_view image);  // parses header, FAT, directory
  // Names of the streams in the root storage.
  std::vector<std::string> RootStreamNames() const;
  // Contents of a stream of the root storage (name compared ignoring ASCII
  // case), nullopt when there is none.
  std::optional<std::string> ReadRootStream(std::string_view name) const;

 private:
  struct Impl;
  std::string_view image_;
  std::vector<uint32_t> fat_, minifat_;
  struct Entry { std::string name; uint8_t type; uint32_t left, right, child, start; uint64_t size; };
  std::vector<Entry> dir_;
  std::string ministream_;
  uint32_t sector_size_ = 512;
  uint32_t mini_cutoff_ = 4096;
  std::string ReadChain(uint32_t start, uint64_t size, bool mini) const;
};

}  // namespace wolist::xl
