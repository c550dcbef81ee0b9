/*
 * Checks the conversions between typed date text, calendar fields and serial day numbers, each
 * under a regional separator and field order. The tests run from deriving those settings, through
 * serial arithmetic, to formatting, parsing and the clean-up of input-method text, and finish with
 * a formatted date parsed back. Most are tables whose rows point at three shared constants, one
 * for each field order. Serials 46371 (2026/12/15) and 46027 (2026/1/5) recur, the first because
 * its 15 cannot be a month, the second because it shows unpadded digits.
 */
#include "spreadsheet/regional.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

#ifdef _WIN32
#include <windows.h>

#include "spreadsheet/text_win32.h"
#endif

namespace wolist::xl {
namespace {

Regional Make(const char* separator, DateOrder order) {
  Regional r;
  r.date_separator = separator;
  r.order = order;
  return r;
}

// Left at the defaults, so the many rows using it also pin those: a slash, and year before month
// before day.
const Regional kYmdSlash;
const Regional kDmyDot = Make(".", DateOrder::kDMY);
const Regional kMdyDash = Make("-", DateOrder::kMDY);

#ifdef _WIN32

// The user's short date, as Windows writes it, reads back as the same day
// under the settings taken from the user's locale.
TEST(Regional, WindowsShortDateParsesBackUnderTheLocaleSettings) {
  // The braces zero the time fields. With 15 as the day, a reading that swapped day and month
  // would be rejected rather than give another valid day.
  SYSTEMTIME day{};
  day.wYear = 2026;
  day.wMonth = 12;
  day.wDay = 15;
  wchar_t text[128];
  // The call returns 0 on failure and leaves nothing usable in the buffer, so the test stops here
  // instead of parsing it.
  ASSERT_GT(GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, text, 128, nullptr), 0);
  Regional r = Regional::FromLocale();
  std::optional<double> parsed = ParseDateTime(Utf8FromUtf16(text), r);
  // Must hold before the next line dereferences the optional; the message shows the text this
  // machine's locale produced.
  ASSERT_TRUE(parsed) << Utf8FromUtf16(text);
  EXPECT_EQ(*parsed, SerialFromCivil({2026, 12, 15}));
}

#else

TEST(Regional, CLocaleGivesSlashAndYearFirst) {
  // A null locale only queries the current one. The result is copied because the returned pointer
  // may be invalidated by the next setlocale call.
  std::string saved = std::setlocale(LC_TIME, nullptr);
  std::setlocale(LC_TIME, "C");
  Regional r = Regional::FromLocale();
  // Put back before the expectations, so the process-wide locale is restored whatever they find.
  std::setlocale(LC_TIME, saved.c_str());
  EXPECT_EQ(r.date_separator, "/");
  EXPECT_EQ(r.order, DateOrder::kYMD);
}

#endif

TEST(Regional, FromShortDatePattern) {
  struct Case {
    const char* pattern;
    const char* separator;
    DateOrder order;
  };
  // The first field letter settles the order: "d-M-yy" starts with d, so it is day first. The
  // separator is the mark between fields, and a pattern that has none, or is empty, yields the
  // default slash.
  const Case cases[] = {
      {"yyyy/M/d", "/", DateOrder::kYMD},
      {"M/d/yyyy", "/", DateOrder::kMDY},
      {"dd.MM.yyyy", ".", DateOrder::kDMY},
      {"d-M-yy", "-", DateOrder::kDMY},
      {"yyyy-MM-dd", "-", DateOrder::kYMD},
      {"gg yyyy/M/d", "/", DateOrder::kYMD},                  // the era is no field
      {"yyyy'年'M'月'd'日'", "/", DateOrder::kYMD},            // no punctuation mark between the fields
      {"d' de 'MMMM' de 'yyyy", "/", DateOrder::kDMY},
      {"dd'.'MM'.'yyyy", ".", DateOrder::kDMY},               // quoted, the text counts as written
      {"MM''dd''yyyy", "/", DateOrder::kMDY},                 // '' is a quote, which is no separator
      {"", "/", DateOrder::kYMD},
  };
  for (const Case& c : cases) {
    Regional r = Regional::FromShortDatePattern(c.pattern);
    EXPECT_EQ(r.date_separator, c.separator) << c.pattern;
    EXPECT_EQ(r.order, c.order) << c.pattern;
  }
}

TEST(Regional, SerialAndCalendarAgree) {
  struct Case {
    CivilDateTime civil;
    double serial;
  };
  // Serial 1 is 1900/1/1 and each day adds 1. Counting the leap day as 60 puts March 1 at 61, not
  // 60. The time is a fraction of 24 hours: 12/24 gives .5 and 18/24 gives .75.
  const Case cases[] = {
      {{1900, 1, 1}, 1},
      {{1900, 2, 28}, 59},
      {{1900, 2, 29}, 60},  // the 1900 system's fictional leap day
      {{1900, 3, 1}, 61},
      {{2000, 2, 29}, 36585},
      {{2026, 12, 15, 12, 0, 0}, 46371.5},
      {{2026, 12, 15, 18, 0, 0}, 46371.75},
      {{9999, 12, 31}, 2958465},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SerialFromCivil(c.civil), c.serial) << c.civil.year << "-" << c.civil.month << "-" << c.civil.day;
    CivilDateTime back = CivilFromSerial(c.serial);
    EXPECT_EQ(back.year, c.civil.year);
    EXPECT_EQ(back.month, c.civil.month);
    EXPECT_EQ(back.day, c.civil.day);
    EXPECT_EQ(back.hour, c.civil.hour);
  }
  // Every day of four centuries survives the round trip.
  for (double s = 1; s < 150000; ++s) {
    // An assertion rather than an expectation, so a broken conversion stops at its first bad day
    // instead of reporting thousands.
    ASSERT_DOUBLE_EQ(SerialFromCivil(CivilFromSerial(s)), s);
  }
  // The rounding has to carry: 59.6 seconds become 60, which must show as minute 1, second 0 and
  // not as second 60.
  CivilDateTime t = CivilFromSerial(46371 + 59.6 / 86400);  // 00:00:59.6 rounds to 00:01:00
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 0);
}

TEST(Regional, FormatDate) {
  struct Case {
    double serial;
    const char* pattern;
    const Regional* regional;
    const char* text;
  };
  // The pattern fixes the field order, even under a month-first regional; only its slashes turn
  // into the regional separator, while dots and spaces are copied. Letter case is ignored, one
  // letter means no padding, and the .9 of a day does not push the date to the next one.
  const Case cases[] = {
      {46027, "YYYY/M/D", &kYmdSlash, "2026/1/5"},
      {46027, "m/d", &kYmdSlash, "1/5"},
      {46371, "m/d", &kDmyDot, "12.15"},
      {46371.9, "yyyy/m/d", &kMdyDash, "2026-12-15"},
      {46027, "yyyy/mm/dd", &kYmdSlash, "2026/01/05"},
      {46027, "D. M. YY", &kYmdSlash, "5. 1. 26"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDate(c.serial, c.pattern, *c.regional), c.text) << c.pattern;
}

TEST(Regional, ParseDateTime) {
  struct Case {
    const char* text;
    const Regional* regional;
    // Empty for text that must be refused as a date.
    std::optional<double> serial;
  };
  // Slash, dash and dot are accepted under each regional, but both separators in one date must
  // match. A year has two or four digits, and a time needs at least hours and minutes, up to
  // 23:59. 1900/2/29 is refused here although serial 60 stands for it.
  const Case cases[] = {
      {"2026/12/15", &kYmdSlash, 46371},
      {"  2026/12/15\t", &kYmdSlash, 46371},
      {"2026-12-15", &kYmdSlash, 46371},
      {"2026.1.5", &kYmdSlash, 46027},
      {"26/12/15", &kYmdSlash, 46371},       // two-digit year below 50: 20xx
      {"99/12/31", &kYmdSlash, 36525},       // 50 and above: 19xx
      {"2026/12/15 12:00", &kYmdSlash, 46371.5},
      {"2026/12/15  18:00:00", &kYmdSlash, 46371.75},
      {"2026/12/15 6:00", &kYmdSlash, 46371.25},
      {"15.12.2026", &kDmyDot, 46371},
      {"15/12/2026", &kDmyDot, 46371},
      {"2026.12.15", &kDmyDot, 46371},       // four digits first: always year, month, day
      {"12-15-2026", &kMdyDash, 46371},
      {"12/15/26", &kMdyDash, 46371},
      {"2026/12/15", &kMdyDash, 46371},
      {"5.1.2026", &kDmyDot, 46027},
      // Not dates.
      {"", &kYmdSlash, std::nullopt},
      {"   ", &kYmdSlash, std::nullopt},
      {"BW1-00001", &kYmdSlash, std::nullopt},
      {"2026/2/30", &kYmdSlash, std::nullopt},
      {"2025/2/29", &kYmdSlash, std::nullopt},
      {"1900/2/29", &kYmdSlash, std::nullopt},
      {"2026/13/1", &kYmdSlash, std::nullopt},
      {"2026/0/1", &kYmdSlash, std::nullopt},
      {"15.12.2026", &kYmdSlash, std::nullopt},  // year-first order: 15 is no month
      {"12/15", &kYmdSlash, std::nullopt},
      {"2026/12-15", &kYmdSlash, std::nullopt},
      {"2026/12/15x", &kYmdSlash, std::nullopt},
      {"2026/12/15 24:00", &kYmdSlash, std::nullopt},
      {"2026/12/15 12:60", &kYmdSlash, std::nullopt},
      {"2026/12/15 12", &kYmdSlash, std::nullopt},
      {"2026/12/15 12:00 pm", &kYmdSlash, std::nullopt},
      {"20261/12/15", &kYmdSlash, std::nullopt},
      {"202/12/15", &kYmdSlash, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<double> got = ParseDateTime(c.text, *c.regional);
    // Exact comparison works because the fractions used, .25, .5 and .75, have exact binary forms.
    // Two empty optionals compare equal.
    EXPECT_EQ(got, c.serial) << "'" << c.text << "' with separator " << c.regional->date_separator;
  }
}

// A date without a year is one of the year given as the current one; the
// regional order says whether the month or the day comes first.
TEST(Regional, ParseDateTimeWithoutYearTakesTheCurrentYear) {
  struct Case {
    const char* text;
    const Regional* regional;
    std::optional<int> current_year;
    std::optional<double> serial;
  };
  // With the year left out, year-first and month-first regionals both read 12/15 as December 15,
  // while day-first needs 15.12. Moving the current year from 2026 to 2027 adds 365 days, 46371 to
  // 46736. The year also decides validity: 2/29 exists in 2028 but not in 2026.
  const Case cases[] = {
      {"12/15", &kYmdSlash, 2026, 46371},
      {" 12/15 ", &kYmdSlash, 2026, 46371},
      {"1/5", &kYmdSlash, 2026, 46027},
      {"12-15", &kYmdSlash, 2026, 46371},
      {"12/15", &kYmdSlash, 2027, 46736},
      {"12/15 12:00", &kYmdSlash, 2026, 46371.5},
      {"12-15", &kMdyDash, 2026, 46371},
      {"15.12", &kDmyDot, 2026, 46371},
      {"2/29", &kYmdSlash, 2028, 46812},
      {"2026/12/15", &kYmdSlash, 2030, 46371},  // a year typed wins
      // Not dates.
      {"12/15", &kYmdSlash, std::nullopt, std::nullopt},  // no current year to take
      {"2/29", &kYmdSlash, 2026, std::nullopt},
      {"12.15", &kDmyDot, 2026, std::nullopt},  // day first: 15 is no month
      {"15/12", &kYmdSlash, 2026, std::nullopt},
      {"2026/12", &kYmdSlash, 2026, std::nullopt},  // a four-digit field is a year, not a month
      {"12/150", &kYmdSlash, 2026, std::nullopt},
      {"12/15/", &kYmdSlash, 2026, std::nullopt},
      {"12/15-1", &kYmdSlash, 2026, std::nullopt},
      {"12/15x", &kYmdSlash, 2026, std::nullopt},
      {"12", &kYmdSlash, 2026, std::nullopt},
      {"12/15 12", &kYmdSlash, 2026, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDateTime(c.text, *c.regional, c.current_year), c.serial)
        << "'" << c.text << "' with separator " << c.regional->date_separator;
  }
}

// What a Chinese input method types: full-width digits and separators, the
// ideographic space, and the long form with 年月日, which goes into the
// regional order.
TEST(Regional, NormalizeTypedDate) {
  struct Case {
    const char* text;
    const Regional* regional;
    const char* plain;
  };
  // The long form is joined with slashes whatever the regional separator, so the dash regional
  // still gives 12/15/2026. It needs a month and a day in digits; the year and the closing 日 may
  // be missing. Spaces are converted but not trimmed. The last row holds the first two bytes of a
  // three-byte UTF-8 character, so the scan must not read past the end.
  const Case cases[] = {
      {"１２／１５", &kYmdSlash, "12/15"},
      {"２０２６／１２／１５", &kYmdSlash, "2026/12/15"},
      {"２０２６－１２－１５", &kYmdSlash, "2026-12-15"},
      {"１５．１２．２０２６", &kDmyDot, "15.12.2026"},
      {"　２０２６/12／１５　", &kYmdSlash, " 2026/12/15 "},
      {"２０２６／１２／１５　１２：００", &kYmdSlash, "2026/12/15 12:00"},
      {"2026年12月15日", &kYmdSlash, "2026/12/15"},
      {"2026年12月15日", &kMdyDash, "12/15/2026"},
      {"2026年12月15日", &kDmyDot, "15/12/2026"},
      {"２０２６年１２月１５日", &kYmdSlash, "2026/12/15"},
      {" 2026年1月5日 12:00", &kYmdSlash, "2026/1/5 12:00"},
      {"2026年12月15", &kYmdSlash, "2026/12/15"},
      {"12月15日", &kYmdSlash, "12/15"},
      {"12月15日", &kDmyDot, "15/12"},
      {"26年12月15日", &kYmdSlash, "26/12/15"},
      // Left as typed (full-width forms aside): no long form.
      {"2026/12/15", &kYmdSlash, "2026/12/15"},
      {"2026年12/15", &kYmdSlash, "2026年12/15"},
      {"2026年15日", &kYmdSlash, "2026年15日"},
      {"年12月15日", &kYmdSlash, "年12月15日"},
      {"12月", &kYmdSlash, "12月"},
      {"BW１-00001", &kYmdSlash, "BW1-00001"},
      {"十二月十五日", &kYmdSlash, "十二月十五日"},
      {"\xEF\xBC", &kYmdSlash, "\xEF\xBC"},  // cut short: kept
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeTypedDate(c.text, *c.regional), c.plain) << c.text;
}

// The text goes in raw, so the parser has to do the normalizing itself. The long form gives 46371
// under each order because it is rewritten into that order before being read. The usual checks
// still apply afterwards: February 30 and mixed separators are refused.
TEST(Regional, ParseDateTimeTakesWhatAnInputMethodTypes) {
  struct Case {
    const char* text;
    const Regional* regional;
    std::optional<double> serial;
  };
  const Case cases[] = {
      {"１２／１５", &kYmdSlash, 46371},
      {"２０２６／１２／１５", &kYmdSlash, 46371},
      {"２０２６．１２．１５", &kYmdSlash, 46371},
      {"2026年12月15日", &kYmdSlash, 46371},
      {"2026年12月15日", &kDmyDot, 46371},
      {"2026年12月15日", &kMdyDash, 46371},
      {"12月15日", &kDmyDot, 46371},
      {"２０２６年１２月１５日　１２：００", &kYmdSlash, 46371.5},
      {"2026年2月30日", &kYmdSlash, std::nullopt},
      {"2026年12月150日", &kYmdSlash, std::nullopt},
      {"２０２６／１２－１５", &kYmdSlash, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDateTime(c.text, *c.regional, 2026), c.serial) << "'" << c.text << "'";
  }
}

// The pattern writes four year digits first, which the parser takes as year, month, day under each
// regional, so the order cannot spoil the trip. The smallest serial is 61 because the text for 60,
// 1900/2/29, would be refused.
TEST(Regional, FormattedDatesParseBack) {
  for (const Regional* r : {&kYmdSlash, &kDmyDot, &kMdyDash}) {
    for (double s : {61.0, 36585.0, 46027.0, 46371.0}) {
      EXPECT_EQ(ParseDateTime(FormatDate(s, "YYYY/M/D", *r), *r), s);
    }
  }
}

}  // namespace
}  // namespace wolist::xl
