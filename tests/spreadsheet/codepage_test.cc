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

}  // namespace
}  // namespace wolist::xl
