// Byte positions of code page 950 over UTF-8 text.
//
// The office's rules count bytes of code page 950 (Big5): an ASCII character
// is one byte, a character that the code page holds is two. A character it
// cannot hold counts as one byte. Texts stay UTF-8; only lengths and cuts are
// measured in these bytes, so nothing turns into "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wolist::xl {

// Decodes one UTF-8 character at s[i] (i < s.size()). Returns its length in
// bytes and sets *cp; an invalid byte (a bad lead or continuation byte, a
// cut, an overlong form, a surrogate, past U+10FFFF) yields length 1 and
// *valid = false.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp, bool* valid);

// Width in code-page-950 bytes of one Unicode code point (1 or 2).
int Cp950Width(char32_t cp);

// Length of a UTF-8 text in code-page-950 bytes. Invalid UTF-8 bytes count
// as one byte each.
size_t Cp950Length(std::string_view utf8);

// The first n code-page-950 bytes of a text, as UTF-8. A cut through a
// two-byte character drops that character.
std::string Cp950Prefix(std::string_view utf8, size_t n);

// The character that holds code-page-950 byte number pos (1-based), as UTF-8
// when the character is one byte wide; "" when pos is past the end or falls
// on a two-byte character. So Cp950ByteIs(text, 4, '-') is "byte 4 is '-'".
bool Cp950ByteIs(std::string_view utf8, size_t pos, char ascii);

}  // namespace wolist::xl
