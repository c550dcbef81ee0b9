/*
 * Passes each choice in the dialog down a chain: a picked drive sets the folder list's drive, the
 * folder list calls back with its new folder, and that points the file list there, while the
 * filter combo works on the same file list. Button1 and Button2 copy the file list's name into the
 * shared State, and Button3 hands that State to SaveSettings. The window has to be created before
 * the lists are used, because CreateControl attaches their wrappers during that step.
 */
#include "win32/settings_dialog.h"

#include <commctrl.h>

#include "program/forms.h"
#include "program/system.h"
#include "settings/settings_store.h"

namespace wolist {

namespace {

constexpr int kItemHeight = 16;      // list rows at 96 dpi
constexpr int kDroppedHeight = 160;  // an opened drop-down list at 96 dpi

}  // namespace

// CreateHandle runs from this body because in TForm's own constructor a virtual call would still
// reach TForm's CreateControl, and the lists would stay unattached.
TForm2::TForm2(State& state, Boxes& boxes, HWND owner) : TForm(kForm2, L"TForm2", boxes), state_(state) {
  CreateHandle(owner);
  Button1 = Control("Button1");
  Button2 = Control("Button2");
  Label1 = Control("Label1");
  Label2 = Control("Label2");
  Button3 = Control("Button3");
  SetWindowSubclass(DirectoryListBox1.Handle(), FolderListProc, 1, reinterpret_cast<DWORD_PTR>(this));

  DriveComboBox1.Rebuild();
  // Mask and filter come before SetDirectory below, so that the file list has them when it is led
  // to the folder.
  FileListBox1.SetMask(std::string(kFileListMask));
  FilterComboBox1.SetFilter(std::string(kFileFilter));
  FilterComboBox1.SetFileList(&FileListBox1);
  // The lists take the process's current directory (one removed meanwhile
  // leaves them empty, after the error box).
  RunGuarded(boxes_, nullptr, [this] {
    std::string here = CurrentDirectory();
    DriveComboBox1.SetDriveOf(here);
    DirectoryListBox1.SetDirectory(here);
  });
}

TForm2::~TForm2() {
  // Windows destroys an owned window together with its owner, so the list may be gone before this
  // object is; IsWindow keeps the removal to a live control.
  if (DirectoryListBox1.Handle() && IsWindow(DirectoryListBox1.Handle())) {
    RemoveWindowSubclass(DirectoryListBox1.Handle(), FolderListProc, 1);
  }
}

HWND TForm2::CreateControl(const ControlLayout& layout, int id) {
  const wchar_t* window_class = nullptr;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL;
  DWORD ex_style = 0;
  switch (layout.kind) {
    case ControlKind::kFileList:
    case ControlKind::kDirectoryList:
      window_class = L"LISTBOX";
      style |= LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::kDriveCombo:
    case ControlKind::kFilterCombo:
      window_class = L"COMBOBOX";
      style |= CBS_DROPDOWNLIST;
      break;
    default:
      return TForm::CreateControl(layout, id);
  }
  HWND control = CreateWindowExW(ex_style, window_class, L"", style, 0, 0, 0, 0, Handle(),
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  switch (layout.kind) {
    case ControlKind::kFileList:
      FileListBox1.Attach(control);
      break;
    case ControlKind::kDirectoryList:
      DirectoryListBox1.Attach(control, [this] { DirectoryListBox1Change(); });
      break;
    case ControlKind::kDriveCombo:
      DriveComboBox1.Attach(control);
      break;
    default:
      // Only the filter combo gets here: the first switch has already returned for the kinds that
      // are not lists.
      FilterComboBox1.Attach(control);
      break;
  }
  return control;
}

void TForm2::LaidOut() {
  for (const ControlLayout& c : Layout().controls) {
    HWND control = Control(c.name);
    if (c.kind == ControlKind::kFileList || c.kind == ControlKind::kDirectoryList) {
      // The rows are owner-drawn with one fixed height, so setting it for index 0 sets it for the
      // whole list: 16 becomes 24 at 144 dpi.
      SendMessageW(control, LB_SETITEMHEIGHT, 0, Scaled(kItemHeight));
    } else if (c.kind == ControlKind::kDriveCombo || c.kind == ControlKind::kFilterCombo) {
      // A drop-down list's closed height follows its font; the window's
      // height is that of the opened list.
      PlaceControl(control, c.left, c.top, c.width, c.height + kDroppedHeight);
    }
  }
}

void TForm2::DriveComboBox1Change() { DirectoryListBox1.SetDrive(DriveComboBox1.Drive()); }

void TForm2::DirectoryListBox1Change() { FileListBox1.SetDirectory(DirectoryListBox1.Directory()); }

void TForm2::Button1Click() {
  state_.SchedulePath = FileListBox1.FileName();
  SetControlText(Label1, state_.SchedulePath);
}

void TForm2::Button2Click() {
  state_.DetailPath = FileListBox1.FileName();
  SetControlText(Label2, state_.DetailPath);
}

void TForm2::Button3Click() {
  // Saving comes first: if it throws, CloseBox is not reached and the dialog stays open with the
  // chosen paths.
  SaveSettings(state_);
  CloseBox();
}

void TForm2::Command(int id, int code, HWND control) {
  // The control is compared before the code, since notification codes mean something only per
  // control class: CBN_SELCHANGE and LBN_SELCHANGE are both 1.
  if (control == DriveComboBox1.Handle()) {
    if (code == CBN_SELCHANGE) DriveComboBox1Change();
  } else if (control == FilterComboBox1.Handle()) {
    if (code == CBN_SELCHANGE) FilterComboBox1.Changed();
  } else if (control == DirectoryListBox1.Handle()) {
    // A single click only selects; a double click enters.
    if (code == LBN_DBLCLK) DirectoryListBox1.EnterSelected();
  } else if (code == BN_CLICKED) {
    if (control == Button1) {
      Button1Click();
    } else if (control == Button2) {
      Button2Click();
    } else if (control == Button3) {
      Button3Click();
    }
  }
}

bool TForm2::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == WM_SHOWWINDOW && wparam) {
    // Files and folders come and go while the dialog is hidden (a new
    // schedule saved from Excel): each opening reads them again.
    DriveComboBox1.Rebuild();
    DirectoryListBox1.Refresh();
    FileListBox1.Refresh();
    return false;
  }
  if (message != WM_DRAWITEM) return false;
  const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  if (item.hwndItem == DirectoryListBox1.Handle()) {
    DirectoryListBox1.Draw(item, Dpi());
  } else if (item.hwndItem == FileListBox1.Handle()) {
    FileListBox1.Draw(item, Dpi());
  } else {
    return false;
  }
  // WM_DRAWITEM is answered with TRUE once the row has been drawn.
  result = TRUE;
  return true;
}

LRESULT CALLBACK TForm2::FolderListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                        DWORD_PTR form) {
  auto* self = reinterpret_cast<TForm2*>(form);
  switch (message) {
    case WM_GETDLGCODE: {
      // Enter belongs to the folder list, not to the dialog manager.
      const auto* msg = reinterpret_cast<const MSG*>(lparam);
      LRESULT code = DefSubclassProc(list, message, wparam, lparam);
      // The message pointer is null when the dialog manager asks in general and not about one key,
      // hence the test before it is read.
      if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      if (wparam == VK_RETURN) {
        // Guarded here because this call does not come through Command, and an exception must not
        // leave a window procedure.
        RunGuarded(self->boxes_, self->Handle(), [self] { self->DirectoryListBox1.EnterSelected(); });
        return 0;
      }
      break;
    case WM_CHAR:
      // TranslateMessage also turns the Enter key into this character; it is dropped so that the
      // list box does not take it as type-to-search input.
      if (wparam == L'\r') return 0;
      break;
    default:
      break;
  }
  return DefSubclassProc(list, message, wparam, lparam);
}

}  // namespace wolist
