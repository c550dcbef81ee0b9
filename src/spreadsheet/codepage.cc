#include "spreadsheet/codepage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <array>
#include <cstdint>

namespace wolist::xl {

namespace {

// One bit per BMP code point: set when code page 950 writes it in two bytes.
using WideTable = std::array<uint64_t, 65536 / 64>;

#ifdef _WIN32

// The system's own code page 950 (Windows holds it; Wine too).
WideTable BuildTable() {
  WideTable t{};
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates are no characters
    wchar_t in = static_cast<wchar_t>(cp);
    char out[4];
    BOOL used_default = FALSE;
    int n = WideCharToMultiByte(950, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out, nullptr, &used_default);
    if (n == 2 && !used_default) t[cp / 64] |= uint64_t{1} << (cp % 64);
  }
  return t;
}

#else

bool InEastAsianWideRange(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6);
}

WideTable BuildTable() {
  WideTable t{};
  iconv_t cd = iconv_open("CP950", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("BIG5", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter for the code page on this system: count the East Asian
    // wide characters as two bytes, which is what Big5 holds in the main.
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      if (InEastAsianWideRange(cp)) t[cp / 64] |= uint64_t{1} << (cp % 64);
    }
    return t;
  }
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates are no characters
    unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8), 0, 0};
    char out[8];
    char* inp = reinterpret_cast<char*>(in);
    char* outp = out;
    size_t in_left = 4, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the state
    size_t rc = iconv(cd, &inp, &in_left, &outp, &out_left);
    if (rc != static_cast<size_t>(-1) && rc == 0 && in_left == 0 && outp - out == 2) {
      t[cp / 64] |= uint64_t{1} << (cp % 64);
    }
  }
  iconv_close(cd);
  return t;
}

#endif  // _WIN32

const WideTable& Table() {
  static const WideTable table = BuildTable();  // built once, thread-safe
  return table;
}

// Width of the character at s[i] (an invalid byte is one byte wide) and its
// UTF-8 length in *len.
int WidthAt(std::string_view s, size_t i, size_t* len) {
  if (static_cast<unsigned char>(s[i]) < 0x80) {
    *len = 1;
    return 1;
  }
  char32_t cp;
  bool valid;
  *len = DecodeUtf8(s, i, &cp, &valid);
  return valid ? Cp950Width(cp) : 1;
}

}  // namespace

size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp, bool* valid) {
  unsigned char c0 = static_cast<unsigned char>(s[i]);
  *valid = true;
  if (c0 < 0x80) {
    *cp = c0;
    return 1;
  }
  size_t n;
  char32_t min;
  if ((c0 & 0xE0) == 0xC0) {
    n = 2, *cp = c0 & 0x1F, min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    n = 3, *cp = c0 & 0x0F, min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    n = 4, *cp = c0 & 0x07, min = 0x10000;
  } else {
    *valid = false;
    return 1;
  }
  if (i + n > s.size()) {
    *valid = false;
    return 1;
  }
  for (size_t k = 1; k < n; ++k) {
    unsigned char ck = static_cast<unsigned char>(s[i + k]);
    if ((ck & 0xC0) != 0x80) {
      *valid = false;
      return 1;
    }
    *cp = (*cp << 6) | (ck & 0x3F);
  }
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) {
    *valid = false;
    return 1;
  }
  return n;
}

int Cp950Width(char32_t cp) {
  if (cp < 0x80 || cp > 0xFFFF) return 1;
  return (Table()[cp / 64] >> (cp % 64)) & 1 ? 2 : 1;
}

size_t Cp950Length(std::string_view utf8) {
  size_t total = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t len;
    total += WidthAt(utf8, i, &len);
    i += len;
  }
  return total;
}

std::string Cp950Prefix(std::string_view utf8, size_t n) {
  size_t bytes = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t len;
    int w = WidthAt(utf8, i, &len);
    if (bytes + w > n) break;
    bytes += w;
    i += len;
  }
  return std::string(utf8.substr(0, i));
}

bool Cp950ByteIs(std::string_view utf8, size_t pos, char ascii) {
  if (pos == 0) return false;
  size_t bytes = 0;  // code-page bytes before the character at i
  for (size_t i = 0; i < utf8.size();) {
    size_t len;
    int w = WidthAt(utf8, i, &len);
    if (pos <= bytes + w) return w == 1 && len == 1 && utf8[i] == ascii;
    bytes += w;
    i += len;
  }
  return false;
}

}  // namespace wolist::xl
