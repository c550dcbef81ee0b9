// Drives wolist.exe through its windows as a person would, from another
// process (for the end-to-end runs under Wine):
//
//   drive_windows WOLIST_EXE FOLDER SCHEDULE DETAIL FROM TO
//
// Starts WOLIST_EXE without arguments in FOLDER, checks that "Form1" shows
// every control of its table with its caption, opens the settings dialog with
// Button2, changes drive and back, walks the folder list to SCHEDULE's and
// DETAIL's folders, takes them with the dialog's Button1 and Button2, saves
// with its Button3; types FROM and TO into the date fields, presses Button1
// (the conversion) and Button3 (the barcode build), answering every message
// box with OK; closes the window. Prints one line per finding:
//   control NAME ok | control NAME: what is wrong
//   step convert | step barcode   (before each button is pressed)
//   print enabled | print disabled (Button4, before and after the barcode build)
//   box CAPTION: TEXT   (a message box that was shown, lines joined by " / ")
//   count N         (Label4 after the conversion)
//   exit N          (wolist.exe's exit status)
// and exits 0 when every step could be taken, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program/forms.h"
#include "win32/application.h"
#include "spreadsheet/text_win32.h"

namespace {

using wolist::Narrow;
using wolist::Wide;

DWORD g_process_id = 0;
bool g_ok = true;

void Say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Fail(const std::string& why) {
  Say("failed: " + why);
  g_ok = false;
}

std::string ClassOf(HWND w) {
  wchar_t name[64] = L"";
  GetClassNameW(w, name, 64);
  return Narrow(name);
}

// A top-level window of wolist.exe of this class, visible or not.
HWND FindOwnWindow(const std::string& window_class, bool visible) {
  struct Query {
    std::string window_class;
    bool visible;
    HWND found;
  } query{window_class, visible, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) {
        auto* q = reinterpret_cast<Query*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == g_process_id && ClassOf(w) == q->window_class && (!q->visible || IsWindowVisible(w))) {
          q->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND WaitFor(const std::string& window_class, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (HWND w = FindOwnWindow(window_class, true)) return w;
    Sleep(50);
  }
  return nullptr;
}

// Waits until wolist.exe's window handles messages again; answers every
// message box meanwhile with OK and reports its text.
void WaitIdle(HWND form) {
  for (int i = 0; i < 6000; ++i) {
    if (HWND box = FindOwnWindow("#32770", true)) {
      std::string text;
      for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (ClassOf(c) == "Static" && !(GetWindowLongW(c, GWL_STYLE) & SS_ICON) && !wolist::WindowText(c).empty()) {
          text = wolist::WindowText(c);
        }
      }
      for (size_t p; (p = text.find('\n')) != std::string::npos;) text.replace(p, 1, " / ");
      Say("box " + wolist::WindowText(box) + ": " + text);
      SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      Sleep(200);
      continue;
    }
    DWORD_PTR result;
    if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result) && !FindOwnWindow("#32770", true)) return;
    Sleep(50);
  }
  Fail("wolist.exe did not become idle");
}

HWND Item(HWND form, const wolist::FormLayout& layout, std::string_view name) {
  for (size_t i = 0; i < layout.controls.size(); ++i) {
    if (layout.controls[i].name == name) return GetDlgItem(form, 100 + static_cast<int>(i));
  }
  return nullptr;
}

void CheckControls(HWND form, const wolist::FormLayout& layout) {
  const char* classes[] = {"Static", "Edit", "Button", "ListBox", "ListBox", "ComboBox", "ComboBox"};
  for (const wolist::ControlLayout& c : layout.controls) {
    HWND w = Item(form, layout, c.name);
    std::string name(c.name);
    if (!w) {
      Fail("control " + name + " is missing");
      continue;
    }
    std::string want_class = classes[static_cast<int>(c.kind)];
    std::string text = wolist::WindowText(w);
    bool caption_ok = c.kind != wolist::ControlKind::kLabel && c.kind != wolist::ControlKind::kButton ? true
                      // Label4 shows a count, the dialog's labels the paths.
                      : c.name == "Label4" || &layout == &wolist::kForm2 ? true
                                                                      : text == c.caption;
    if (ClassOf(w) != want_class || !caption_ok || !IsWindowVisible(w)) {
      Fail("control " + name + ": class " + ClassOf(w) + ", text '" + text + "'");
    } else {
      Say("control " + std::string(layout.name) + "." + name + " ok");
    }
  }
}

void Click(HWND button) {
  // Sent, so that it is handled before the next step.
  SendMessageW(button, BM_CLICK, 0, 0);
}

void Notify(HWND control, WORD code) {
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}

bool SelectRow(HWND list, const std::string& text, int from) {
  LRESULT row = SendMessageW(list, LB_FINDSTRINGEXACT, from, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  if (row == LB_ERR) return false;
  SendMessageW(list, LB_SETCURSEL, row, 0);
  return true;
}

// Walks the folder list from its drive's root down to `folder`, entering
// each step with a double click.
void EnterFolder(HWND dialog, const std::string& folder) {
  HWND drives = Item(dialog, wolist::kForm2, "DriveComboBox1");
  HWND folders = Item(dialog, wolist::kForm2, "DirectoryListBox1");
  // The drive of the folder ("z:" in the list for "Z:\...").
  std::wstring letter = Wide(folder.substr(0, 2));
  LRESULT drive = SendMessageW(drives, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(letter.c_str()));
  if (drive == CB_ERR) return Fail("no drive " + folder.substr(0, 2));
  if (SendMessageW(drives, CB_GETCURSEL, 0, 0) != drive) {
    SendMessageW(drives, CB_SETCURSEL, drive, 0);
    Notify(drives, CBN_SELCHANGE);
  }
  SendMessageW(folders, LB_SETCURSEL, 0, 0);
  Notify(folders, LBN_DBLCLK);
  size_t start = 3;
  while (start < folder.size()) {
    size_t end = folder.find('\\', start);
    if (end == std::string::npos) end = folder.size();
    std::string step = folder.substr(start, end - start);
    int current = static_cast<int>(SendMessageW(folders, LB_GETCURSEL, 0, 0));
    if (!SelectRow(folders, step, current)) return Fail("no folder " + step + " in the folder list");
    Notify(folders, LBN_DBLCLK);
    start = end + 1;
  }
}

void TakeFile(HWND dialog, const std::string& path, const char* button) {
  size_t slash = path.rfind('\\');
  EnterFolder(dialog, path.substr(0, slash));
  // The filter whose mask is the file's extension.
  std::string extension = path.substr(path.rfind('.'));
  std::vector<wolist::FilterEntry> filters = wolist::ParseFilter(wolist::kFileFilter);
  for (size_t i = 0; i < filters.size(); ++i) {
    if (filters[i].mask == "*" + extension) {
      HWND filter = Item(dialog, wolist::kForm2, "FilterComboBox1");
      SendMessageW(filter, CB_SETCURSEL, i, 0);
      Notify(filter, CBN_SELCHANGE);
    }
  }
  HWND files = Item(dialog, wolist::kForm2, "FileListBox1");
  if (!SelectRow(files, path.substr(slash + 1), -1)) return Fail("no file " + path.substr(slash + 1) + " in the file list");
  Click(Item(dialog, wolist::kForm2, button));
  std::string label = wolist::WindowText(Item(dialog, wolist::kForm2, button[6] == '1' ? "Label1" : "Label2"));
  if (label != path) Fail(std::string(button) + " put '" + label + "' into its label");
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 7) {
    Say("usage: drive_windows WOLIST_EXE FOLDER SCHEDULE DETAIL FROM TO");
    return 2;
  }
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Narrow(argv[i]));
  LocalFree(argv);
  const std::string &exe = args[1], &folder = args[2], &schedule = args[3], &detail = args[4];

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Wide(exe) + L"\"";
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, Wide(folder).c_str(), &startup,
                      &process)) {
    Say("failed: cannot start " + exe + " in " + folder + ": " + wolist::xl::SystemErrorText(GetLastError()));
    return 1;
  }
  g_process_id = process.dwProcessId;
  HWND form = WaitFor("TForm1", 60);
  if (!form) {
    Say("failed: no window Form1");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  WaitIdle(form);
  if (wolist::WindowText(form) != "Form1") Fail("the window's caption is '" + wolist::WindowText(form) + "'");
  CheckControls(form, wolist::kForm1);
  SetForegroundWindow(form);

  // The settings dialog, modal: Button2 is posted, its loop runs meanwhile.
  PostMessageW(Item(form, wolist::kForm1, "Button2"), BM_CLICK, 0, 0);
  HWND dialog = WaitFor("TForm2", 30);
  if (!dialog) {
    Fail("Button2 showed no settings dialog");
  } else {
    CheckControls(dialog, wolist::kForm2);
    if (IsWindowEnabled(form)) Fail("the main window is not disabled while the dialog shows");
    // Another drive and back: the folder list returns to where it was.
    HWND drives = Item(dialog, wolist::kForm2, "DriveComboBox1");
    LRESULT home = SendMessageW(drives, CB_GETCURSEL, 0, 0);
    SendMessageW(drives, CB_SETCURSEL, home == 0 ? 1 : 0, 0);
    Notify(drives, CBN_SELCHANGE);
    SendMessageW(drives, CB_SETCURSEL, home, 0);
    Notify(drives, CBN_SELCHANGE);
    TakeFile(dialog, schedule, "Button1");
    TakeFile(dialog, detail, "Button2");
    Click(Item(dialog, wolist::kForm2, "Button3"));
    for (int i = 0; i < 100 && IsWindowVisible(dialog); ++i) Sleep(50);
    if (IsWindowVisible(dialog)) Fail("the dialog's Button3 did not close it");
  }
  WaitIdle(form);

  SetWindowTextW(Item(form, wolist::kForm1, "Edit1"), Wide(args[5]).c_str());
  SetWindowTextW(Item(form, wolist::kForm1, "Edit2"), Wide(args[6]).c_str());
  Say("step convert");
  PostMessageW(Item(form, wolist::kForm1, "Button1"), BM_CLICK, 0, 0);
  Sleep(200);
  WaitIdle(form);
  Say("count " + wolist::WindowText(Item(form, wolist::kForm1, "Label4")));
  HWND print = Item(form, wolist::kForm1, "Button4");
  Say(std::string("print ") + (IsWindowEnabled(print) ? "enabled" : "disabled"));
  Say("step barcode");
  PostMessageW(Item(form, wolist::kForm1, "Button3"), BM_CLICK, 0, 0);
  Sleep(200);
  WaitIdle(form);
  Say(std::string("print ") + (IsWindowEnabled(print) ? "enabled" : "disabled"));

  PostMessageW(form, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    Fail("wolist.exe did not end when its window was closed");
    TerminateProcess(process.hProcess, 1);
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  Say("exit " + std::to_string(code));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return g_ok ? 0 : 1;
}
