#include "spreadsheet/codepage.h"

#include <gtest/gtest.h>

namespace wolist::xl {
namespace {

TEST(Cp950, Widths) {
  struct Case {
    const char* text;
    size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"BW1-0000001", 11},
      {"中文", 4},
      {"BW料號-1", 8},
      {"€§", 4},            // both in the code page
      {"é", 1},              // not in the code page: one byte
      {"😀", 1},             // beyond the BMP: one byte
      {"a\xff" "b", 3},      // an invalid UTF-8 byte counts one
      {"\xe4\xb8", 2},       // a truncated sequence: each byte counts one
      {"\xed\xa0\x80", 3},   // an encoded surrogate is invalid
  };
  for (const Case& c : cases) EXPECT_EQ(Cp950Length(c.text), c.length) << c.text;
  EXPECT_EQ(Cp950Width(U'A'), 1);
  EXPECT_EQ(Cp950Width(U'中'), 2);
  EXPECT_EQ(Cp950Width(U'\u3000'), 2);
  EXPECT_EQ(Cp950Width(U'\u00e9'), 1);
  EXPECT_EQ(Cp950Width(U'\U0001F600'), 1);
}

TEST(Cp950, Prefix) {
  struct Case {
    const char* text;
    size_t n;
    const char* prefix;
  };
  const Case cases[] = {
      {"BWG1-1234567890", 10, "BWG1-12345"},
      {"short", 10, "short"},
      {"中文字", 4, "中文"},
      {"中文字", 3, "中"},           // the cut falls inside 文: it is dropped
      {"a中", 2, "a"},
      {"a中", 0, ""},
      {"ab😀c", 3, "ab😀"},
      {"BWG12345中文", 10, "BWG12345中"},
      {"BWG123456中", 10, "BWG123456"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp950Prefix(c.text, c.n), c.prefix) << c.text << " " << c.n;
}

TEST(Cp950, ByteIs) {
  struct Case {
    const char* text;
    size_t pos;
    char ascii;
    bool is;
  };
  const Case cases[] = {
      {"BW1-0001", 1, 'B', true},
      {"BW1-0001", 4, '-', true},
      {"BW1-0001", 3, '-', false},
      {"BW1-0001", 9, '1', false},  // past the end
      {"BW1-0001", 0, 'B', false},
      {"中W1-", 4, '1', true},      // 中 takes bytes 1 and 2
      {"中W1-", 2, 'W', false},
      {"BWGP中P", 6, 'P', false},   // byte 6 is the second byte of 中
      {"BWGP中P", 7, 'P', true},
      {"😀-", 2, '-', true},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp950ByteIs(c.text, c.pos, c.ascii), c.is) << c.text << " byte " << c.pos;
}

// Whatever the bytes, the decoded text is valid UTF-8 (what the system's
// conversion does with bytes the code page lacks differs: U+FFFD here, a
// default character on Windows).
TEST(CodePageDecoder, AnyBytesGiveValidUtf8) {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919 + i / 256) & 0xFF));
  for (int code_page : {950, 1252, 1251, 1253, 10000, 10029, 932, 1200, 0, 4242}) {
    CodePageDecoder decoder(code_page);
    std::string out;
    decoder.Append(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_FALSE(out.empty()) << code_page;
    for (size_t i = 0; i < out.size();) {
      char32_t cp;
      bool valid;
      i += DecodeUtf8(out, i, &cp, &valid);
      ASSERT_TRUE(valid) << code_page << " at " << i;
    }
  }
  EXPECT_EQ(CodePageDecoder(4242).code_page(), 1252);  // no such code page
  EXPECT_EQ(CodePageDecoder(32768).code_page(), 10000);
  EXPECT_EQ(CodePageDecoder(0).code_page(), 1252);
}

#ifndef _WIN32
TEST(CodePageDecoder, BytesTheCodePageLacksBecomeReplacementCharacters) {
  CodePageDecoder big5(950);
  std::string out;
  const std::string bytes = "A\xA4\x75\xFF\xA4";  // 工, then a byte no character starts, then a cut character
  big5.Append(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  EXPECT_EQ(out, "A工\uFFFD\uFFFD");
}
#endif

}  // namespace
}  // namespace wolist::xl
