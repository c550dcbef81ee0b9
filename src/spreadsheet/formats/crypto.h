// The hashes and the stream cipher of Office's binary-document encryption,
// taken from nettle: MD5 and SHA-1 digests, and RC4 as a keystream that a
// caller can skip forward in.
#pragma once

#include <nettle/arcfour.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace wolist::xl::crypto {

// The 16-byte MD5 digest of data.
std::string Md5(std::string_view data);
// The 20-byte SHA-1 digest of data.
std::string Sha1(std::string_view data);

// The password's UTF-16LE bytes, as Office hashes them (UTF-8 in).
std::string Utf16LeBytes(std::string_view utf8);

// RC4 with a key of 1 to 256 bytes: XORs its keystream into data, in order.
class Rc4 {
 public:
  explicit Rc4(std::string_view key);
  void Apply(char* data, size_t n);
  // Discards n bytes of keystream.
  void Skip(size_t n);

 private:
  arcfour_ctx ctx_;
};

}  // namespace wolist::xl::crypto
