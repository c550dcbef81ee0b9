/*
 * Checks how a cell value turns into text: numbers to 15 significant digits, booleans as words,
 * dates with an optional time, and errors as an exception carrying the error's name. A table fixes
 * the exact spellings, and a randomized test then compares number text with the C library's own
 * rounding over many magnitudes. The last test covers the lookup between error codes and names in
 * both directions.
 */
#include "spreadsheet/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace wolist::xl {
namespace {

struct AsTextCase {
  Value value;
  std::string text;
};

TEST(ValueAsText, Table) {
  const Regional slash;
  // The notation is chosen after rounding to 15 digits: 999999999999999.9 becomes 1E+15 and so
  // takes the exponent form, while 123456789012345 stays plain. Exponents have a sign and at least
  // two digits, and negative zero loses its sign. For dates, the time appears only if it is not
  // midnight after rounding to whole seconds, with the hour unpadded.
  const AsTextCase cases[] = {
      {Value(), ""},
      {Value::Text(""), ""},
      {Value::Text("00123"), "00123"},
      {Value::Text("12/15"), "12/15"},
      {Value::Number(0), "0"},
      {Value::Number(-0.0), "0"},
      {Value::Number(42), "42"},
      {Value::Number(-1.5), "-1.5"},
      {Value::Number(0.1 + 0.2), "0.3"},
      {Value::Number(1.0 / 3), "0.333333333333333"},
      {Value::Number(2.0 / 3), "0.666666666666667"},
      {Value::Number(0.0001), "0.0001"},
      {Value::Number(1e-5), "1E-05"},
      {Value::Number(-1.25e-7), "-1.25E-07"},
      {Value::Number(123456789012345), "123456789012345"},
      {Value::Number(999999999999999.9), "1E+15"},
      {Value::Number(1e15), "1E+15"},
      {Value::Number(123456789012345678.0), "1.23456789012346E+17"},
      {Value::Number(1.5e20), "1.5E+20"},
      {Value::Number(1e100), "1E+100"},
      {Value::Number(1234.5678), "1234.5678"},
      {Value::Number(12345.25), "12345.25"},
      {Value::Number(-0.05), "-0.05"},
      {Value::Number(99999999999.9999), "99999999999.9999"},
      {Value::Number(123456.7890123456), "123456.789012346"},
      {Value::Number(0.000123456789012345678), "0.000123456789012346"},
      {Value::Number(-99999.99999999999), "-100000"},
      {Value::Number(1e15 + 2), "1E+15"},
      {Value::Number(-2.5e-300), "-2.5E-300"},
      {Value::Boolean(true), "TRUE"},
      {Value::Boolean(false), "FALSE"},
      {Value::Date(46371), "2026/12/15"},
      {Value::Date(46371.5), "2026/12/15 12:00:00"},
      {Value::Date(46371 + (9 * 3600 + 5 * 60 + 7) / 86400.0), "2026/12/15 9:05:07"},
      {Value::Date(46371 + 0.1 / 86400), "2026/12/15"},        // rounds to no time of day
      {Value::Date(46371 - 0.4 / 86400), "2026/12/15"},        // rounds up to midnight
      {Value::Date(36585), "2000/2/29"},
      {Value::Date(61), "1900/3/1"},
      {Value::Date(60), "1900/2/29"},
      {Value::Date(1), "1900/1/1"},
      {Value::Date(0.75), "18:00:00"},  // a time of day without a date
  };
  for (const AsTextCase& c : cases) {
    EXPECT_EQ(ValueAsText(c.value, slash), c.text) << "value " << c.value.number();
  }
}

// Numbers of every magnitude: the text reads back as the value rounded to
// 15 significant digits, in plain notation from 1E-4 up to 1E+15 and in
// exponent notation outside.
TEST(ValueAsText, NumbersReadBackAsTheValueRoundedTo15Digits) {
  // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < 20000; ++i) {
    // Gives -22 to 21, which reaches well past both notation limits. The cast comes before the
    // subtraction because the generator's result is unsigned and would wrap below zero.
    const int exponent = static_cast<int>(rng() % 44) - 22;
    double x = mantissa(rng) * std::pow(10.0, exponent);
    if (i % 3 == 0) x = std::round(x * 100) / 100;  // the two-decimal amounts sheets hold
    if (i % 2) x = -x;
    // Rounding to two decimals turns small values into 0, such as 0.004. Zero is written plainly
    // yet lies below 1e-4, so the notation check further down would not fit it.
    if (x == 0) continue;
    char rounded_text[40];
    // One digit before the point and 14 after it make 15 significant digits, giving an expected
    // value independent of the code under test.
    std::snprintf(rounded_text, sizeof rounded_text, "%.14e", x);
    const double rounded = std::strtod(rounded_text, nullptr);
    const std::string text = NumberAsText(x);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), rounded) << text << " for " << rounded_text;
    // Judged on the rounded value, not on x, because a number just under 1e15 can round up to it
    // and change notation.
    const bool plain = std::fabs(rounded) >= 1e-4 && std::fabs(rounded) < 1e15;
    EXPECT_EQ(text.find('E') == std::string::npos, plain) << text;
  }
}

TEST(ValueAsText, DateUsesTheRegionalSeparator) {
  Regional dashes;
  dashes.date_separator = "-";
  dashes.order = DateOrder::kDMY;  // the order does not change "YYYY/M/D"
  EXPECT_EQ(ValueAsText(Value::Date(46371.25), dashes), "2026-12-15 6:00:00");
}

TEST(ValueAsText, ErrorValueThrowsNamingTheError) {
  const uint8_t codes[] = {0x2A, 0x07, 0x0F, 0x99};
  for (uint8_t code : codes) {
    try {
      ValueAsText(Value::Error(code), Regional());
      // Reached only if nothing was thrown. It does not end the test, so the remaining codes still
      // run; the cast prints the code as a number, not a character.
      ADD_FAILURE() << "no exception for error code " << int(code);
    } catch (const ValueConversionError& e) {
      // Only the error's name is looked for, leaving the rest of the message free to change. The
      // unknown code 0x99 must be named too, by its fallback text.
      EXPECT_NE(std::string(e.what()).find(ErrorText(code)), std::string::npos) << e.what();
    }
  }
}

TEST(ErrorText, RoundTripsEveryCode) {
  for (uint8_t code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B}) {
    // Starts at a value outside the list, so a lookup that reports success without storing a code
    // fails the comparison.
    uint8_t back = 0xFF;
    ASSERT_TRUE(ErrorFromText(ErrorText(code), &back)) << ErrorText(code);
    EXPECT_EQ(back, code);
  }
  EXPECT_EQ(ErrorText(0x2A), "#N/A");
  EXPECT_EQ(ErrorText(0x99), "#ERR");
  uint8_t code;
  // Names must match exactly: lower case is refused, and so is a name without its leading #.
  EXPECT_FALSE(ErrorFromText("#n/a", &code));
  EXPECT_FALSE(ErrorFromText("N/A", &code));
}

}  // namespace
}  // namespace wolist::xl
