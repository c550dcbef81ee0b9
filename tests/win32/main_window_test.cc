// The main window on Windows, driven as a person drives it: keys through
// SendInput, buttons through BM_CLICK, boxes recorded.
#include "win32/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "program/error_box.h"
#include "program/paced_count.h"
#include "program/system.h"
#include "support/recording_opener.h"
#include "support/refusing_factory.h"
#include "support/support.h"
#include "win32/settings_dialog.h"
#include "win32/shell_opener.h"
#include "win32/win32_support.h"

namespace wolist {
namespace {

using test::RecordingBoxes;
using test::RefusingFactory;
using test::ShownBox;

// A main window started in a directory of its own.
class Form1Test : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so in_dir_ has already switched to the temporary
  // folder. here_ keeps that folder as CurrentDirectory spells it, and the expected paths and box
  // texts are built from here_.
  void SetUp() override { here_ = CurrentDirectory(); }

  // Building the TForm1 runs FormCreate, so files it should find must be in the folder before this
  // call. Meant for one call per test: a second would destroy the first State before the form that
  // was given it. A null factory stands for a working one with default regional settings.
  TForm1& Start(std::shared_ptr<xl::ServerFactory> factory = nullptr) {
    state_ = std::make_unique<State>(factory ? factory : std::make_shared<xl::ServerFactory>(xl::Regional{}));
    form_ = std::make_unique<TForm1>(*state_, boxes_);
    return *form_;
  }

  // The warnings of a conversion without a schedule chosen and of a barcode
  // build without "CC.xls", with the cause under the text.
  static ShownBox NoScheduleBox() {
    // The three fields are the kind of box, its text and the cause; a box without a cause has ""
    // in the third.
    return {"warning", "Can't Open Excel AA !!",
            "No file has been chosen for the production schedule: choose it in the settings (設定)"};
  }
  // Names the full path, so it gives the right text only once SetUp has filled here_.
  ShownBox NoDailyListBox() const {
    return {"warning", "Can't Open Excel CC !!", "Cannot open '" + here_ + "\\CC.xls': the file does not exist"};
  }

  // The order of these members matters. in_dir_ is initialized from dir_, and destruction runs
  // backwards: the process leaves the folder before dir_ removes it, which Windows would refuse
  // for a current directory.
  test::TempDir dir_;
  test::InDirectory in_dir_{dir_.path()};
  std::string here_;
  std::unique_ptr<State> state_;
  RecordingBoxes boxes_;
  // Declared after state_ and boxes_, which it is given by reference, so that it is destroyed
  // before them.
  std::unique_ptr<TForm1> form_;
};

// The width a control gives its text.
int ContentWidth(HWND control, const ControlLayout& layout, UINT dpi) {
  RECT r;
  GetClientRect(control, &r);
  // A button's caption clears its focus rectangle.
  if (layout.kind == ControlKind::kButton) return r.right - 2 * Scale(kButtonCaptionMargin, dpi);
  if (layout.kind == ControlKind::kEdit) {
    // The formatting rectangle leaves out the field's inner margins. Its left edge need not be 0,
    // hence the subtraction below.
    SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r.right - r.left;
  }
  return r.right;
}

// Goes through the layout table and compares each real control with its row. Label7 and Edit3 are
// sized by their content, so they have expectations of their own.
TEST_F(Form1Test, ControlsCaptionsGeometryFontsAndTabOrder) {
  TForm1& form = Start();
  UINT dpi = form.Dpi();
  // The pixel numbers and the font height of 27 below hold at 96 dpi only, so the test stops here
  // on another display.
  ASSERT_EQ(dpi, 96u) << "the display runs at 96 dpi";
  std::string today = TodayText(xl::Regional{});
  EXPECT_EQ(test::ClassOf(form.Handle()), "TForm1");
  EXPECT_EQ(WindowText(form.Handle()), "Form1");
  EXPECT_FALSE(IsWindowVisible(form.Handle())) << "FormCreate runs before the window is shown";
  // Rect takes left, top, width and height: this window's right edge is at 193 + 544 = 737 and its
  // bottom at 116 + 375 = 491.
  EXPECT_EQ(test::OuterRect96(form.Handle(), dpi), test::Rect(193, 116, 544, 375));

  struct Control {
    HWND handle;
    const char* window_class;
  };
  // Keyed by the layout's names. at() throws for a name that is not here, so a control added to
  // kForm1 needs an entry too.
  const std::map<std::string_view, Control> controls{
      {"Label1", {form.Label1, "Static"}}, {"Edit1", {form.Edit1, "Edit"}},     {"Button1", {form.Button1, "Button"}},
      {"Label2", {form.Label2, "Static"}}, {"Edit2", {form.Edit2, "Edit"}},     {"Label3", {form.Label3, "Static"}},
      {"Label4", {form.Label4, "Static"}}, {"Button2", {form.Button2, "Button"}}, {"Label5", {form.Label5, "Static"}},
      {"Label6", {form.Label6, "Static"}}, {"Edit3", {form.Edit3, "Edit"}},     {"Label7", {form.Label7, "Static"}},
      {"Button3", {form.Button3, "Button"}}, {"Button4", {form.Button4, "Button"}}};
  // The yardstick for the loop: the form's face at full height, used to tell whether a text would
  // have fitted without shrinking. It is owned here and deleted after the loop.
  HFONT full = CreateFormFont(form.FontFace(), 27);
  for (const ControlLayout& layout : kForm1.controls) {
    SCOPED_TRACE(std::string(layout.name));
    const Control& c = controls.at(layout.name);
    EXPECT_EQ(c.handle, form.Control(layout.name));
    EXPECT_EQ(test::ClassOf(c.handle), c.window_class);
    // An identifier is 100 plus the row's index: the first control has 100, the fourth 103. The
    // index comes from the row's address, so the loop has to take its rows by reference.
    EXPECT_EQ(GetDlgCtrlID(c.handle), 100 + (&layout - kForm1.controls.data()));
    std::string text = WindowText(c.handle);
    // Edit1 and Edit2 start with today's date; Edit3 and the other controls start with the caption
    // of their row.
    EXPECT_EQ(text, layout.kind == ControlKind::kEdit && layout.name != "Edit3" ? today : std::string(layout.caption));
    RECT r = test::ClientRect96(c.handle, dpi);
    // 435 is Label4's left edge 385, plus its least width 36, plus the gap of 14 that is kept
    // between the two labels.
    if (layout.name == "Label7") {
      // Sized to its text, after the count.
      EXPECT_EQ(r.left, 435);
      EXPECT_EQ(r.top, 25);
      EXPECT_GT(r.right - r.left, 0);
    } else if (layout.name == "Edit3") {
      // Its height fits its font.
      EXPECT_EQ(r, test::Rect(385, 90, 36, LineHeight(full) + kAutoSizeEditExtra));
    } else {
      EXPECT_EQ(r, test::Rect(layout.left, layout.top, layout.width, layout.height));
    }
    // The face holds the text; the height is 27 unless the text would not
    // show whole, and the text always shows whole.
    LOGFONTW lf = test::FontOf(c.handle);
    EXPECT_EQ(form.FontFace(), lf.lfFaceName);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(c.handle, WM_GETFONT, 0, 0));
    // The date fields are measured with a fixed date of ten characters, so the result does not
    // depend on the day the test runs.
    std::wstring shown = Wide(layout.name.starts_with("Edit") && layout.name != "Edit3" ? "2088/12/28" : text);
    EXPECT_TRUE(FontHolds(font, shown));
    EXPECT_LE(TextWidth(font, shown), ContentWidth(c.handle, layout, dpi));
    if (TextWidth(full, shown) <= ContentWidth(c.handle, layout, dpi)) {
      // A negative lfHeight gives the height of the characters rather than of the line, so -27 is
      // a font of 27 pixels.
      EXPECT_EQ(lf.lfHeight, -27);
    }
    // However much a text had to shrink its font, 20 pixels is the least allowed.
    EXPECT_GE(-lf.lfHeight, 20);
  }
  DeleteObject(full);
  // Edit3 holds one character; the key press test below relies on a full field refusing the next
  // one.
  EXPECT_EQ(SendMessageW(form.Edit3, EM_GETLIMITTEXT, 0, 0), 1);

  // The dialog manager's tab order, round; Button4 is reached while it is
  // enabled ("DD.pdf" is there).
  EXPECT_FALSE(IsWindowEnabled(form.Button4));
  // A cursor for the walk only: GetNextDlgTabItem reports the next stop without moving the
  // keyboard focus, so the window can stay hidden.
  HWND focus = form.Edit1;
  for (HWND next : {form.Edit2, form.Edit3, form.Button1, form.Button2, form.Button3, form.Edit1}) {
    focus = GetNextDlgTabItem(form.Handle(), focus, FALSE);
    EXPECT_EQ(focus, next) << WindowText(next);
  }
  // Only the file's presence counts here, so a bare header will do. The button is then updated by
  // hand, since no activation or conversion does it in this test.
  test::WriteFile(dir_.File("DD.pdf"), "%PDF-1.4");
  form.UpdatePrintButton();
  for (HWND next : {form.Edit2, form.Edit3, form.Button1, form.Button2, form.Button3, form.Button4, form.Edit1}) {
    focus = GetNextDlgTabItem(form.Handle(), focus, FALSE);
    EXPECT_EQ(focus, next) << WindowText(next);
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Form1Test, FormCreateLoadsTheSettingsOfTheStartDirectory) {
  Start();
  EXPECT_EQ(state_->StartDir, here_);
  EXPECT_EQ(state_->SettingsPath, here_ + "\\setup.xls");
  EXPECT_EQ(state_->DailyListPath, here_ + "\\CC.xls");
  EXPECT_EQ(state_->BarcodePath, here_ + "\\DD.xls");
  // The folder was empty before Start, so the file can only come from building the form.
  EXPECT_TRUE(test::FileExists(dir_.File("setup.xls")));
}

// The refusing factory makes the settings workbook fail. The date fields must be filled all the
// same, the two paths stay empty, and the window can still be shown.
TEST_F(Form1Test, AnErrorInFormCreateIsShownAndTheWindowStillOpens) {
  TForm1& form = Start(std::make_shared<RefusingFactory>());
  std::vector<ShownBox> want{
      {"error", "Cannot create the settings workbook '" + here_ + "\\setup.xls': the spreadsheet server cannot be started.", ""}};
  EXPECT_EQ(boxes_.shown, want);
  std::string today = TodayText(xl::Regional{});
  EXPECT_EQ(WindowText(form.Edit1), today);
  EXPECT_EQ(WindowText(form.Edit2), today);
  EXPECT_EQ(state_->SchedulePath, "");
  EXPECT_EQ(state_->DetailPath, "");
  form.Show();
  EXPECT_TRUE(IsWindowVisible(form.Handle()));
}

TEST_F(Form1Test, KeyboardStartsInTheFirstDateAndTabSelectsEachField) {
  TForm1& form = Start();
  form.Show();
  test::Pump();
  // EM_GETSEL writes the selection's ends into the two variables. The whole text is selected when
  // they are 0 and the text's length; an empty field counts as whole.
  auto whole = [](HWND edit) {
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return from == 0 && to == static_cast<DWORD>(GetWindowTextLengthW(edit));
  };
  // The keys typed below go to whichever control has the focus, so nothing after this would mean
  // anything without it.
  ASSERT_EQ(GetFocus(), form.Edit1);
  EXPECT_TRUE(whole(form.Edit1)) << "at start the first date field's text is selected";
  test::TypeText(L"7");
  EXPECT_EQ(WindowText(form.Edit1), "7") << "typing replaces the selected date";

  SetControlText(form.Edit2, "2026/12/15");
  // Six presses go once round from Edit1. Button4 is missing because there is no "DD.pdf" in the
  // folder, which leaves it disabled.
  for (HWND next : {form.Edit2, form.Edit3, form.Button1, form.Button2, form.Button3, form.Edit1}) {
    test::PressKey(VK_TAB);
    ASSERT_EQ(GetFocus(), next) << WindowText(next);
    if (test::ClassOf(next) == "Edit") {
      EXPECT_TRUE(whole(next)) << WindowText(next);
    }
  }
  test::PressKey(VK_TAB, /*shift=*/true);
  EXPECT_EQ(GetFocus(), form.Button3) << "Shift+Tab goes back";
}

TEST_F(Form1Test, Edit3KeyPressSetsLabel6FromTheTypedCharacter) {
  TForm1& form = Start();
  form.Show();
  struct Case {
    const char* start;
    bool select_all;
    const wchar_t* keys;
    const char* field;
    const char* label;
  };
  // In these cases "1" and "0" set the label while "x" and "9" leave it alone. With "10" the field
  // keeps the 1 and refuses the 0, yet the 0 still turns the label to 標準; with "19" the 9 is
  // refused and the label stays at 條碼.
  const Case cases[] = {
      {"0", false, L"1", "0", "條碼"},  // the full field refuses the character, the label follows it
      {"0", true, L"1", "1", "條碼"},
      {"1", true, L"0", "0", "標準"},
      {"0", true, L"10", "1", "標準"},
      {"0", true, L"x", "x", "標準"},
      {"", false, L"19", "1", "條碼"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + std::string(" + ") + Narrow(c.keys));
    // Each case starts from the same label, so that one left by the case before cannot pass for a
    // result.
    SetControlText(form.Label6, "標準");
    SetControlText(form.Edit3, c.start);
    SetFocus(form.Edit3);
    int length = GetWindowTextLengthW(form.Edit3);
    // Without select_all the caret goes to the end with nothing selected, so a full field has no
    // room. With it, the first key replaces the old character.
    SendMessageW(form.Edit3, EM_SETSEL, c.select_all ? 0 : length, length);
    test::TypeText(c.keys);
    EXPECT_EQ(WindowText(form.Edit3), c.field);
    EXPECT_EQ(WindowText(form.Label6), c.label);
  }
}

TEST_F(Form1Test, EnterAndSpacePressTheFocusedButtonOnly) {
  TForm1& form = Start();
  form.Show();
  test::Pump();
  // Empty paths: the conversion and the barcode build end with their warnings.
  SetFocus(form.Edit1);
  test::PressKey(VK_RETURN);
  // Checked before the buttons get their keys, because the recorded boxes pile up over the whole
  // test.
  EXPECT_TRUE(boxes_.shown.empty()) << "Enter in a field presses nothing";
  SetFocus(form.Button1);
  test::PressKey(VK_RETURN);
  SetFocus(form.Button3);
  test::PressKey(VK_SPACE);
  // One box for each key, in the order pressed: Enter pressed Button1 once and Space pressed
  // Button3 once.
  std::vector<ShownBox> want{NoScheduleBox(), NoDailyListBox()};
  EXPECT_EQ(boxes_.shown, want);
}

TEST_F(Form1Test, CommandsReportThroughTheBoxesAndLabel4) {
  TForm1& form = Start();
  form.Show();
  form.Port().Message("2026/12/15 找不到");
  SendMessageW(form.Button1, BM_CLICK, 0, 0);
  SendMessageW(form.Button3, BM_CLICK, 0, 0);
  // An exception that leaves the guarded function becomes an error box, and its text gets a full
  // stop: "Disk full" is shown as "Disk full."
  RunGuarded(boxes_, form.Handle(), [] { throw std::runtime_error("Disk full"); });
  std::vector<ShownBox> want{
      {"message", "2026/12/15 找不到", ""}, NoScheduleBox(), NoDailyListBox(), {"error", "Disk full.", ""}};
  EXPECT_EQ(boxes_.shown, want);

  // The count always shows whole: Label4 widens, Label7 follows it.
  RECT label7 = test::ClientRect96(form.Label7, form.Dpi());
  // From one digit to seven, so that the text outgrows the label's least width of 36 on the way.
  for (int32_t count : {7, 123, 2325, 99999, 1234567}) {
    SCOPED_TRACE(count);
    // Apart by more than a screen frame, each count is shown when it comes.
    Sleep(static_cast<DWORD>(PacedCount::kScreenFrame.count()) + 5);
    form.Port().CountChanged(count);
    EXPECT_EQ(WindowText(form.Label4), std::to_string(count));
    RECT label4 = test::ClientRect96(form.Label4, form.Dpi());
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(form.Label4, WM_GETFONT, 0, 0));
    RECT client;
    GetClientRect(form.Label4, &client);
    // Both sides are in the control's own pixels; the positions below are compared at 96 dpi
    // instead.
    EXPECT_GE(client.right, TextWidth(font, std::to_wstring(count)));
    EXPECT_EQ(label4.left, 385);
    EXPECT_GE(label4.right - label4.left, 36);
    RECT moved = test::ClientRect96(form.Label7, form.Dpi());
    EXPECT_EQ(moved.left, label4.right + 14);
    // Label7 only moves; its width stays what it was before the first count.
    EXPECT_EQ(moved.right - moved.left, label7.right - label7.left);
  }
}

// Each count painted during a run (no messages handled meanwhile) leaves
// the screen as a full repaint of the window would: no piece of an earlier
// count or of a "筆" that moved stays, and the count is never blank.
TEST_F(Form1Test, EachCountPaintsCleanly) {
  TForm1& form = Start();
  form.Show();
  // The picture is not used: the call is there so that the window has been painted once before the
  // first count.
  test::Capture(form.Handle());
  // The count's line, in the window's picture.
  RECT outer, line;
  GetWindowRect(form.Handle(), &outer);
  GetWindowRect(form.Label4, &line);
  // Relative to the window's outer corner, as the pictures are. The strip runs from Label4 nearly
  // to the window's right edge, so it still covers 筆 after a long count has pushed it to the
  // right.
  line = RECT{line.left - outer.left, line.top - outer.top, outer.right - outer.left - 4, line.bottom - outer.top};
  auto same_line = [&](const test::Picture& a, const test::Picture& b) {
    for (int y = line.top; y < line.bottom; ++y) {
      for (int x = line.left; x < line.right; ++x) {
        if (a.At(x, y) != b.At(x, y)) return false;
      }
    }
    return true;
  };
  // The counts grow and shrink. Going from 1234567 to 7 is the hard step: six digits and the old
  // place of 筆 have to be cleared.
  for (int32_t count : {9, 10, 1000, 12518, 1234567, 7, 12518}) {
    SCOPED_TRACE(count);
    // Apart by more than a screen frame: each count is painted as it comes.
    Sleep(static_cast<DWORD>(PacedCount::kScreenFrame.count()) + 5);
    form.Port().CountChanged(count);
    // Taken before Capture, whose full repaint would wipe out the very leftovers this test looks
    // for.
    const test::Picture shown = test::Snapshot(form.Handle());
    const test::Picture clean = test::Capture(form.Handle());
    EXPECT_TRUE(same_line(shown, clean));
    // Two equally blank pictures would pass the comparison above, so some pixels of the text's
    // colour must be there too.
    EXPECT_GT(shown.Count(0x000080, line), 20) << "the count and 筆 show";
    EXPECT_EQ(WindowText(form.Label4), std::to_string(count));
  }
}

TEST_F(Form1Test, Button3WritesDdPdfAndWarnsOnceWhenItCannot) {
  TForm1& form = Start();
  {
    // An empty workbook is enough of a daily list for the build. The inner scope ends this
    // application before the button is pressed.
    std::unique_ptr<xl::Application> app = state_->factory->Start();
    app->SaveAs(app->Add(), JoinPath(here_, "CC.xls"));
  }
  SendMessageW(form.Button3, BM_CLICK, 0, 0);
  EXPECT_TRUE(test::FileExists(dir_.File("DD.xls")));
  EXPECT_TRUE(test::FileExists(dir_.File("DD.pdf")));
  EXPECT_TRUE(boxes_.shown.empty());

  // A folder where the PDF goes: it cannot be written; one box says so.
  std::filesystem::remove(test::PathOf(dir_.File("DD.pdf")));
  std::filesystem::create_directory(test::PathOf(dir_.File("DD.pdf")));
  SendMessageW(form.Button3, BM_CLICK, 0, 0);
  // Stops the test unless there is exactly one box, since the next lines read the first element.
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].kind, "warning");
  // Only the path is looked for; the rest of the wording is left open.
  EXPECT_NE(boxes_.shown[0].text.find(here_ + "\\DD.pdf"), std::string::npos) << boxes_.shown[0].text;
}

// Button4 opens "DD.pdf" of the start directory through the opener, and is
// enabled only while "DD.pdf" is there: at start, after a barcode
// conversion, after a print, whenever the window is activated.
TEST_F(Form1Test, Button4OpensDdPdfWhileItIsThere) {
  const std::string dd_pdf = here_ + "\\DD.pdf";
  test::WriteFile(dd_pdf, "%PDF-1.4");
  {
    // A form of its own, built while the file exists, to see the state at start. It is gone before
    // Start builds the fixture's form without the file.
    State state(std::make_shared<xl::ServerFactory>(xl::Regional{}));
    TForm1 first(state, boxes_);
    EXPECT_TRUE(IsWindowEnabled(first.Button4)) << "DD.pdf there at start";
  }
  std::filesystem::remove(test::PathOf(dd_pdf));
  TForm1& form = Start();
  // Stands in for the shell: it records the paths it is asked to open, and no viewer is started.
  test::RecordingOpener opener;
  form.SetDocumentOpener(opener);
  EXPECT_FALSE(IsWindowEnabled(form.Button4)) << "no DD.pdf at start";
  form.Show();

  // The barcode conversion writes it.
  {
    std::unique_ptr<xl::Application> app = state_->factory->Start();
    app->SaveAs(app->Add(), JoinPath(here_, "CC.xls"));
  }
  SendMessageW(form.Button3, BM_CLICK, 0, 0);
  ASSERT_TRUE(test::FileExists(dd_pdf));
  EXPECT_TRUE(IsWindowEnabled(form.Button4)) << "after the barcode conversion";
  SendMessageW(form.Button4, BM_CLICK, 0, 0);
  EXPECT_EQ(opener.opened, std::vector<std::string>{dd_pdf});
  EXPECT_TRUE(boxes_.shown.empty());

  // The system cannot open it: a warning names the file and the cause.
  opener.failure = "Windows has no program set to open this kind of file (install a PDF viewer)";
  SendMessageW(form.Button4, BM_CLICK, 0, 0);
  std::vector<ShownBox> want{
      {"warning", "Can't Open DD.pdf !!", "Cannot open '" + dd_pdf + "': " + opener.failure}};
  EXPECT_EQ(boxes_.shown, want);

  // Removed meanwhile (in another program): disabled when the window is
  // activated again.
  std::filesystem::remove(test::PathOf(dd_pdf));
  // SetActiveWindow works among the calling thread's own windows, so the test makes a second one
  // to take the activation away and give it back.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  SetActiveWindow(other);
  test::Pump();
  EXPECT_TRUE(IsWindowEnabled(form.Button4)) << "not looked up while another window is active";
  SetActiveWindow(form.Handle());
  test::Pump();
  EXPECT_FALSE(IsWindowEnabled(form.Button4)) << "activated without DD.pdf";
  DestroyWindow(other);
  // The refused attempt was recorded too: one success and one failure make two.
  EXPECT_EQ(opener.opened.size(), 2u);
}

// The shell's opener, for real: failures come back as their causes, with no
// box of the shell's own.
TEST(ShellOpener, FailuresGiveTheirCauses) {
  test::TempDir dir;
  // The file exists but no program is registered for its extension, which separates this cause
  // from that of the missing file.
  const std::string unknown = dir.File("DD.wolist-unknown-kind");
  test::WriteFile(unknown, "x");
  struct Case {
    std::string path;
    std::string cause;
  } cases[] = {
      {dir.File("missing.pdf"), "the file does not exist"},
      {unknown, "Windows has no program set to open this kind of file (install a PDF viewer)"},
  };
  ShellOpener opener;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      opener.Open(c.path);
      // Open reports a failure by throwing, so returning normally is what fails the test.
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.cause);
    }
  }
}

TEST_F(Form1Test, Button2ShowsTheDialogModallyWithThePaths) {
  TForm1& form = Start();
  TForm2 form2(*state_, boxes_, form.Handle());
  form.SetForm2(&form2);
  // Set after the dialog was built, so its labels must be filled from the state when it is shown.
  state_->SchedulePath = "C:\\資料\\排程.xls";
  state_->DetailPath = "C:\\資料\\明細.xls";
  form.Show();
  bool seen = false;
  // Queued before the click, because the click does not return until the modal dialog closes. The
  // function runs inside the dialog's own message loop and closes it; `seen` proves that it ran.
  test::Later([&] {
    seen = IsWindowVisible(form2.Handle()) && !IsWindowEnabled(form.Handle());
    EXPECT_EQ(WindowText(form2.Label1), "C:\\資料\\排程.xls");
    EXPECT_EQ(WindowText(form2.Label2), "C:\\資料\\明細.xls");
    PostMessageW(form2.Handle(), WM_CLOSE, 0, 0);  // its close box
  });
  SendMessageW(form.Button2, BM_CLICK, 0, 0);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(IsWindowVisible(form2.Handle()));
  EXPECT_TRUE(IsWindowEnabled(form.Handle()));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Form1Test, AHigherDpiScalesGeometryAndFonts) {
  TForm1& form = Start();
  // 144 dpi is one and a half times 96, so the width of 544 becomes 816.
  RECT suggested = test::Rect(290, 174, Scale(544, 144), Scale(375, 144));
  // The message carries the new dpi in both halves of wParam and a proposed window rectangle in
  // lParam, which the form has to take over exactly.
  SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form.Dpi(), 144u);
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  EXPECT_EQ(outer, suggested);
  // Controls with a fixed size only: Label4, Label7 and Edit3 are sized by their content and would
  // not match their scaled rows.
  for (const char* name : {"Label1", "Label6", "Button2", "Edit1"}) {
    const ControlLayout& layout = *FindControl(kForm1, name);
    RECT r;
    GetWindowRect(form.Control(name), &r);
    // A RECT is handed over as two points, here from screen coordinates to the form's client area,
    // in which the layout is given.
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r, test::Rect(Scale(layout.left, 144), Scale(layout.top, 144), Scale(layout.width, 144), Scale(layout.height, 144)))
        << name;
  }
  EXPECT_EQ(test::FontOf(form.Label6).lfHeight, -Scale(27, 144));
}

TEST(MessageBoxes, IconCaptionTextAndOneOkButton) {
  struct Case {
    std::function<void(Boxes&)> show;
    std::string caption;
    bool icon;
    std::string text;
  };
  const std::string title = ApplicationTitleText();
  EXPECT_EQ(title, ApplicationTitle(ProgramFilePath("")));
  // Warnings have a caption of their own, the other boxes the application's title. A cause follows
  // the text after a blank line, and only the plain message has no icon.
  const Case cases[] = {
      {[](Boxes& b) { b.Warning(nullptr, "Can't Open Excel AA !!"); }, "Warning", true, "Can't Open Excel AA !!"},
      {[](Boxes& b) { b.Warning(nullptr, "Can't Open Excel BB !!", "C:\\資料\\明細.xls: the file does not exist"); },
       "Warning", true, "Can't Open Excel BB !!\n\nC:\\資料\\明細.xls: the file does not exist"},
      {[](Boxes& b) { b.Message(nullptr, "12/15 not Found !!! "); }, title, false, "12/15 not Found !!! "},
      {[](Boxes& b) { b.Error(nullptr, "Disk full."); }, title, true, "Disk full."},
  };
  Boxes boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool seen = false;
    // Queued first, since show() returns only after the box has been answered. The function
    // inspects the real box from within its message loop.
    test::Later([&] {
      HWND box = nullptr;
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND w, LPARAM found) {
            if (test::ClassOf(w) == "#32770" && IsWindowVisible(w)) *reinterpret_cast<HWND*>(found) = w;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&box));
      // A failed ASSERT leaves only this function, not the test; `seen` then stays false.
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(WindowText(box), c.caption);
      std::string text;
      int buttons = 0;
      bool has_icon = false;
      // The box is read through its children: a static with an icon counts only if it really holds
      // one, and another static that is not empty gives the text.
      for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (test::ClassOf(child) == "Button") ++buttons;
        if (test::ClassOf(child) == "Static") {
          if (GetWindowLongW(child, GWL_STYLE) & SS_ICON) {
            has_icon = has_icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
          } else if (!WindowText(child).empty()) {
            text = WindowText(child);
          }
        }
      }
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(buttons, 1);
      EXPECT_EQ(has_icon, c.icon);
      EXPECT_EQ(WindowText(GetDlgItem(box, IDOK)), "OK");
      // Has to come last: OK closes the box, and its controls can no longer be read.
      SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    c.show(boxes);
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace wolist
