// The windows' tables and the rules both faces share.
#include "program/forms.h"

#include <gtest/gtest.h>

#include <set>

namespace wolist {
namespace {

TEST(Forms, TablesHoldEveryControlOnceWithItsTabOrder) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(TabOrder(kForm1), (Names{"Edit1", "Edit2", "Edit3", "Button1", "Button2", "Button3", "Button4"}));
  EXPECT_EQ(TabOrder(kForm2), (Names{"FileListBox1", "DirectoryListBox1", "DriveComboBox1", "FilterComboBox1",
                                     "Button1", "Button2", "Button3"}));
  for (const FormLayout* form : {&kForm1, &kForm2}) {
    std::set<std::string_view> names;
    for (const ControlLayout& c : form->controls) {
      EXPECT_TRUE(names.insert(c.name).second) << c.name;
      EXPECT_EQ(FindControl(*form, c.name), &c);
      // Labels are never reached by Tab; every other control is.
      EXPECT_EQ(c.tab_order < 0, c.kind == ControlKind::kLabel) << c.name;
    }
    EXPECT_EQ(FindControl(*form, "Nothing"), nullptr);
  }
  EXPECT_EQ(kForm1.controls.size(), 14u);
  EXPECT_EQ(kForm2.controls.size(), 9u);
  EXPECT_EQ(FormFontFamilies().front(), "MS Sans Serif");
}

TEST(Forms, Edit3NamesTheFormatOfZeroAndOneOnly) {
  EXPECT_EQ(FormatCaptionFor(U'0'), "標準");
  EXPECT_EQ(FormatCaptionFor(U'1'), "條碼");
  for (char32_t other : {U'2', U'x', U' ', U'\b', U'０', U'一'}) EXPECT_EQ(FormatCaptionFor(other), std::nullopt);
}

TEST(Forms, FileNameJoinsWithOneSeparator) {
  struct Case {
    std::string_view directory, entry;
    char separator;
    std::string name;
  };
  for (const Case& c : {Case{"C:\\data", "a.xls", '\\', "C:\\data\\a.xls"},
                        {"C:\\", "a.xls", '\\', "C:\\a.xls"},  // the root already ends in one
                        {"\\\\server\\share\\", "b.XLS", '\\', "\\\\server\\share\\b.XLS"},
                        {"C:\\資料", "明細.xls", '\\', "C:\\資料\\明細.xls"},
                        {"C:\\data", "", '\\', ""},  // no entry selected
                        {"/home/a", "x", '/', "/home/a/x"},
                        {"/", "x", '/', "/x"}}) {
    EXPECT_EQ(FileListFileName(c.directory, c.entry, c.separator), c.name) << c.directory << " + " << c.entry;
  }
}

TEST(Forms, FilterTextGivesNameAndMaskPairs) {
  std::vector<FilterEntry> want{{"Excel   (*.xls)", "*.xls"},
                                {"Excel 2007 and later   (*.xlsx)", "*.xlsx"},
                                {"All files (*.*)", "*.*"}};
  EXPECT_EQ(ParseFilter(kFileFilter), want);
  EXPECT_EQ(ParseFilter("Only a name"), std::vector<FilterEntry>{});
  EXPECT_EQ(ParseFilter("A|*.a|B"), (std::vector<FilterEntry>{{"A", "*.a"}}));
  EXPECT_EQ(ParseFilter(""), std::vector<FilterEntry>{});
}

TEST(Forms, CountWidensLabel4AndMovesLabel7) {
  struct Case {
    int text_width;
    CountPlacement want;
  };
  // Label4 at 385, 36 wide, Label7 14 after it (96 dpi).
  for (const Case& c : {Case{10, {36, 435}}, {36, {36, 435}}, {37, {37, 436}}, {75, {75, 474}}}) {
    CountPlacement got = PlaceCount(385, 36, 14, c.text_width);
    EXPECT_EQ(got.label4_width, c.want.label4_width) << c.text_width;
    EXPECT_EQ(got.label7_left, c.want.label7_left) << c.text_width;
  }
}

}  // namespace
}  // namespace wolist
