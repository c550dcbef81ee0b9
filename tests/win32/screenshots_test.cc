// The windows as the screen shows them: their pictures for a person to look
// at (screenshots/form1.bmp, form2.bmp, not_found.bmp in the build folder,
// made PNG by ctest), and the colours the captions are drawn in.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "program/system.h"
#include "settings/settings_store.h"
#include "support/support.h"
#include "win32/main_window.h"
#include "win32/settings_dialog.h"
#include "win32/win32_support.h"

namespace wolist {
namespace {

// A control's rectangle in the window's picture.
RECT InPicture(HWND control, HWND window) {
  RECT outer, r;
  GetWindowRect(window, &outer);
  GetWindowRect(control, &r);
  OffsetRect(&r, -outer.left, -outer.top);
  return r;
}

std::string PicturePath(const std::string& name) {
  std::filesystem::create_directories(test::PathOf(WOLIST_SCREENSHOTS_DIR));
  return std::string(WOLIST_SCREENSHOTS_DIR) + "\\" + name;
}

class Screenshots : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::InDirectory in_dir_{dir_.path()};
  State state_{std::make_shared<xl::ServerFactory>(xl::Regional{})};
  test::RecordingBoxes boxes_;
};

TEST_F(Screenshots, Form1) {
  test::WriteFile(dir_.File("DD.pdf"), "%PDF-1.4");  // the print button enabled
  TForm1 form(state_, boxes_);
  SetControlText(form.Edit1, "2026/12/28");
  SetControlText(form.Edit2, "2026/12/31");
  form.Show();
  // Button3 focused: its focus rectangle runs clear of its caption.
  SendMessageW(form.Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(form.Button3), TRUE);
  form.Port().CountChanged(12345);
  test::Picture picture = test::Capture(form.Handle());
  test::WriteBmp(picture, PicturePath("form1.bmp"));
  // Button1's caption blue, the other captions navy.
  const uint32_t blue = 0x0000FF, navy = 0x000080;
  EXPECT_GT(picture.Count(blue, InPicture(form.Button1, form.Handle())), 20);
  EXPECT_EQ(picture.Count(navy, InPicture(form.Button1, form.Handle())), 0);
  for (HWND navy_text : {form.Button2, form.Button3, form.Button4, form.Label1, form.Label4, form.Label6, form.Edit2}) {
    EXPECT_GT(picture.Count(navy, InPicture(navy_text, form.Handle())), 20) << WindowText(navy_text);
    EXPECT_EQ(picture.Count(blue, InPicture(navy_text, form.Handle())), 0) << WindowText(navy_text);
  }
  // The background is the button face.
  uint32_t face = GetSysColor(COLOR_BTNFACE);
  face = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
  RECT client;
  GetClientRect(form.Handle(), &client);
  POINT corner{client.right - 3, client.bottom - 3};
  ClientToScreen(form.Handle(), &corner);
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  EXPECT_EQ(picture.At(corner.x - outer.left, corner.y - outer.top), face);
}

// The box of a day not found: its text is short, its caption shows whole
// all the same.
TEST_F(Screenshots, NotFoundBox) {
  Boxes boxes;
  RECT outer{};
  int needed = 0;
  std::string caption;
  RECT ok{};
  test::Later([&] {
    HWND box = GetActiveWindow();
    ASSERT_EQ(test::ClassOf(box), "#32770");
    caption = WindowText(box);
    GetWindowRect(box, &outer);
    needed = CaptionRoomNeeded(box);
    GetWindowRect(GetDlgItem(box, IDOK) ? GetDlgItem(box, IDOK) : GetDlgItem(box, IDCANCEL), &ok);
    test::WriteBmp(test::Capture(box), PicturePath("not_found.bmp"));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  boxes.Message(nullptr, "12/15 not Found !!! ");
  EXPECT_EQ(caption, ApplicationTitleText());
  EXPECT_GE(outer.right - outer.left, needed);
  // The button stays inside the box, in its middle.
  EXPECT_GT(ok.left, outer.left);
  EXPECT_LT(ok.right, outer.right);
  EXPECT_NEAR((ok.left + ok.right) / 2, (outer.left + outer.right) / 2, 4);
}

TEST_F(Screenshots, Form2) {
  for (const char* f : {"排程.xls", "工單明細.xls", "setup.xls"}) test::WriteFile(dir_.File(f), "");
  std::filesystem::create_directory(test::PathOf(dir_.File("生產資料")));
  SetStartDir(state_, CurrentDirectory());
  TForm2 form(state_, boxes_);
  std::string deep = CurrentDirectory() + "\\生產資料\\二〇二六年\\十二月\\第三生產線\\每日工單與排程資料夾";
  SetControlText(form.Label1, deep + "\\排程.xls");
  SetControlText(form.Label2, deep + "\\工單明細.xls");
  ShowWindow(form.Handle(), SW_SHOW);
  SetForegroundWindow(form.Handle());
  test::Picture picture = test::Capture(form.Handle());
  test::WriteBmp(picture, PicturePath("form2.bmp"));
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
}  // namespace wolist
