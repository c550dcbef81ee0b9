#include "spreadsheet/autofit.h"

#include <gtest/gtest.h>

namespace wolist::xl {
namespace {

TEST(AutoFit, TextWidth) {
  const Font arial;
  Font big = arial;
  big.height = 400;
  Font barcode = arial;
  barcode.name = "3 of 9 Barcode";

  EXPECT_DOUBLE_EQ(TextWidthInChars("0123456789", arial), 10);  // the unit is a digit
  EXPECT_DOUBLE_EQ(TextWidthInChars("中文", arial), 4);          // wide characters count double
  EXPECT_LT(TextWidthInChars("iii", arial), TextWidthInChars("WWW", arial));
  EXPECT_DOUBLE_EQ(TextWidthInChars("BW1-0001", big), 2 * TextWidthInChars("BW1-0001", arial));
  EXPECT_GT(TextWidthInChars("*BW1-0001*", barcode), 1.5 * TextWidthInChars("*BW1-0001*", arial));
  EXPECT_DOUBLE_EQ(TextWidthInChars("", arial), 0);
}

TEST(AutoFit, ColumnWidth) {
  // A column shows its text with some padding, in 1/256 of a character.
  for (double w : {0.0, 1.0, 8.43, 40.0}) {
    EXPECT_GT(ColumnWidthFor(w), w * 256) << w;
    EXPECT_LT(ColumnWidthFor(w), (w + 1) * 256) << w;
  }
  EXPECT_EQ(ColumnWidthFor(1000), 255 * 256);
  EXPECT_EQ(ColumnWidthFor(-3), ColumnWidthFor(0));
}

}  // namespace
}  // namespace wolist::xl
