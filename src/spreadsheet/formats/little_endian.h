// Little-endian loads from the byte buffers of the binary formats (compound
// file, BIFF8). p must point at enough readable bytes; no alignment needed.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace wolist::xl {

template <typename T>
T LoadLittleEndian(const char* p) {
  static_assert(std::endian::native == std::endian::little, "the formats are little-endian, as is every target");
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint16_t U16(const char* p) { return LoadLittleEndian<uint16_t>(p); }
inline uint32_t U32(const char* p) { return LoadLittleEndian<uint32_t>(p); }
inline uint64_t U64(const char* p) { return LoadLittleEndian<uint64_t>(p); }
inline double F64(const char* p) { return LoadLittleEndian<double>(p); }

}  // namespace wolist::xl
