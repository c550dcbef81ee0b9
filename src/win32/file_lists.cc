/*
 * Fills four controls for choosing a file, those for drives, folders, files and filters, and
 * paints the rows of the folder and file lists. The drive, folder and filter controls keep a
 * vector beside the control, and one index serves both, so the two must be filled together and the
 * control must not sort by itself. Choosing a folder makes it the process's current directory,
 * rebuilds the list and then runs the callback given to Attach. A filter hands its mask to the
 * file list tied to it, which then reads its folder again.
 */
#include "win32/file_lists.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <stdexcept>

#include "program/forms.h"
#include "program/state.h"
#include "program/system.h"
#include "spreadsheet/text_win32.h"
#include "win32/application.h"

namespace wolist {

namespace {

// The shell's small glyphs of a folder (open or closed) and a file.
HICON Glyph(DWORD attributes, UINT extra, const wchar_t* name) {
  SHFILEINFOW info{};
  // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes alone, so "folder" and
  // "file.xls" need not exist. The caller owns the icon; the zeroed info leaves it null on
  // failure.
  SHGetFileInfoW(name, attributes, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | extra);
  return info.hIcon;
}

// Owns its three icons and destroys them, so it must not be copied.
struct Glyphs {
  HICON open_folder = Glyph(FILE_ATTRIBUTE_DIRECTORY, SHGFI_OPENICON, L"folder");
  HICON folder = Glyph(FILE_ATTRIBUTE_DIRECTORY, 0, L"folder");
  HICON file = Glyph(FILE_ATTRIBUTE_NORMAL, 0, L"file.xls");
  ~Glyphs() {
    for (HICON icon : {open_folder, folder, file}) {
      if (icon) DestroyIcon(icon);
    }
  }
};

// The icons are loaded at the first call, when a row is first drawn, and then shared by both lists
// until the program ends.
const Glyphs& SharedGlyphs() {
  static Glyphs glyphs;
  return glyphs;
}

// Ordinal comparison without case, for deciding whether two roots are the same: "c:\" equals "C:\"
// in any locale. Before, in contrast, follows the user's locale and serves just for sorting.
bool SameText(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(Wide(a).c_str(), -1, Wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool Before(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; }

// An empty name stays empty; a lone backslash would mean the root of the current drive.
std::string WithSeparator(const std::string& dir) {
  return dir.empty() || dir.back() == '\\' ? dir : dir + "\\";
}

// The names in `dir` of the entries that are directories (or not), without
// hidden and system ones and without "." and "..", sorted without regard to
// case.
std::vector<std::wstring> Entries(const std::string& dir, bool directories) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(Wide(WithSeparator(dir) + "*").c_str(), FindExInfoBasic, &found,
                                 FindExSearchNameMatch, nullptr, 0);
  // A folder that cannot be read gives an empty list, not an error.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != directories) continue;
    names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end(), Before);
  return names;
}

std::wstring RowText(HWND list, int row) {
  LRESULT length = SendMessageW(list, LB_GETTEXTLEN, row, 0);
  if (length == LB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  length = SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length == LB_ERR ? 0 : static_cast<size_t>(length));
  return text;
}

std::vector<std::string> RowTexts(HWND list) {
  std::vector<std::string> texts;
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  // When the count fails it is LB_ERR, which is negative, so the loop does not run.
  for (int i = 0; i < count; ++i) texts.push_back(Narrow(RowText(list, i)));
  return texts;
}

// One row: the glyph at the row's height, then the name.
void DrawRow(const DRAWITEMSTRUCT& item, HICON glyph, int indent) {
  if (item.itemID == static_cast<UINT>(-1)) return;
  HDC dc = item.hDC;
  bool selected = item.itemState & ODS_SELECTED;
  FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  int height = item.rcItem.bottom - item.rcItem.top;
  // The glyph is a square two pixels lower than the row: in a row 18 high it is 16, drawn one
  // pixel below the top, and the text starts 21 pixels from the left edge plus the indent.
  int size = std::max(height - 2, 1);
  int x = item.rcItem.left + 2 + indent;
  if (glyph) DrawIconEx(dc, x, item.rcItem.top + (height - size) / 2, glyph, size, size, 0, nullptr, DI_NORMAL);
  std::wstring text = RowText(item.hwndItem, static_cast<int>(item.itemID));
  RECT r = item.rcItem;
  r.left = x + size + 3;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
}

}  // namespace

// ---------------------------------------------------------------- drives

std::string TDriveComboBox::DriveOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0] >= 'a' && path[0] <= 'z' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
    return std::string(1, letter) + ":\\";
  }
  // For "\\srv\share\docs" the server ends at index 5 and the share at 11, which gives
  // "\\srv\share\". A path that ends with the share is taken whole.
  if (path.starts_with("\\\\")) {
    size_t server_end = path.find('\\', 2);
    if (server_end == std::string::npos) return WithSeparator(path);
    size_t share_end = path.find('\\', server_end + 1);
    return WithSeparator(path.substr(0, share_end));
  }
  // A path without a backslash gives "", since npos + 1 wraps to 0.
  return path.substr(0, path.find('\\') + 1);
}

void TDriveComboBox::Rebuild() {
  // Read before roots_ is replaced, because Drive looks up the control's selection in it.
  std::string chosen = Drive();
  std::vector<std::string> roots;
  DWORD n = GetLogicalDriveStringsW(0, nullptr);
  std::wstring buffer(n + 1, L'\0');
  n = GetLogicalDriveStringsW(n, buffer.data());
  // The buffer holds the roots one after another, each ended by a null, with an empty string after
  // the last. It is filled with nulls beforehand, so the walk also ends when the call returns
  // nothing.
  for (const wchar_t* p = buffer.c_str(); *p; p += wcslen(p) + 1) roots.push_back(Narrow(p));
  for (const std::string& root : roots_) {
    // Drives added by hand (a network share) stay.
    if (std::find(roots.begin(), roots.end(), root) == roots.end() && root.starts_with("\\\\")) roots.push_back(root);
  }
  roots_ = roots;
  SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
  for (const std::string& root : roots_) {
    // "c: [LABEL]", as Windows names a drive; removable drives are not asked
    // for their label (that would wait for a medium).
    std::wstring wide_root = Wide(root);
    std::wstring shown = wide_root.size() == 3 ? std::wstring{static_cast<wchar_t>(towlower(wide_root[0])), L':'}
                                               : wide_root;
    wchar_t label[MAX_PATH + 1] = L"";
    UINT type = GetDriveTypeW(wide_root.c_str());
    if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
      GetVolumeInformationW(wide_root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
    }
    if (label[0]) shown += std::wstring(L" [") + label + L"]";
    SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  // Selects the former drive again, or the first one when none was chosen. If the former drive has
  // gone, SetDriveOf adds its root back to the list.
  SetDriveOf(chosen.empty() ? (roots_.empty() ? std::string() : roots_.front()) : chosen);
}

std::string TDriveComboBox::Drive() const {
  LRESULT i = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
  return i == CB_ERR || static_cast<size_t>(i) >= roots_.size() ? std::string() : roots_[static_cast<size_t>(i)];
}

void TDriveComboBox::SetDriveOf(const std::string& path) {
  std::string root = DriveOf(path);
  for (size_t i = 0; i < roots_.size(); ++i) {
    if (SameText(roots_[i], root)) {
      SendMessageW(handle_, CB_SETCURSEL, i, 0);
      return;
    }
  }
  // A root not yet listed, such as a network share, is added and selected. An empty root leaves
  // the selection as it was.
  if (!root.empty()) AddDrive(root);
}

void TDriveComboBox::AddDrive(const std::string& root) {
  roots_.push_back(root);
  LRESULT i = SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(root).c_str()));
  SendMessageW(handle_, CB_SETCURSEL, i, 0);
}

// ---------------------------------------------------------------- folders

void TDirectoryListBox::Attach(HWND list, std::function<void()> on_change) {
  handle_ = list;
  on_change_ = std::move(on_change);
}

void TDirectoryListBox::SetDirectory(const std::string& path) {
  // This changes the current directory of the whole process, so relative paths elsewhere follow
  // it. On failure it throws before a member has changed, and the old list stays.
  if (!SetCurrentDirectoryW(Wide(path).c_str())) {
    throw std::runtime_error("Cannot open the folder '" + path + "': " + xl::SystemErrorText(GetLastError()));
  }
  directory_ = CurrentDirectory();
  // Windows keeps each drive's current folder in the variable "=X:".
  if (directory_.size() >= 2 && directory_[1] == ':') {
    // For "C:\Docs" this sets "=C:" to that path. SetDrive relies on it to come back to the folder
    // last used on a drive.
    SetEnvironmentVariableW(Wide("=" + TDriveComboBox::DriveOf(directory_).substr(0, 2)).c_str(), Wide(directory_).c_str());
  }
  if (drive_.empty() || !SameText(TDriveComboBox::DriveOf(directory_), drive_)) {
    drive_ = TDriveComboBox::DriveOf(directory_);
  }
  BuildList();
  // Runs last, so the callback finds the new folder, drive and list in place.
  if (on_change_) on_change_();
}

void TDirectoryListBox::SetDrive(const std::string& root) {
  if (!drive_.empty() && SameText(root, drive_)) return;
  // Before the first SetDirectory the drive is just remembered; nothing is read or listed.
  if (directory_.empty()) {
    drive_ = root;
    return;
  }
  // The folder Windows keeps as current for the drive.
  std::wstring drive = Wide(root.substr(0, 2));
  wchar_t kept[MAX_PATH * 4];
  // A drive without a backslash, such as "D:", resolves to the folder kept for it. A result of 0,
  // or one too long for the buffer, falls back to the root, as does a network share.
  DWORD n = root.size() == 3 && root[1] == ':' ? GetFullPathNameW(drive.c_str(), MAX_PATH * 4, kept, nullptr) : 0;
  std::string target = n > 0 && n < MAX_PATH * 4 ? Narrow(kept) : root;
  // The kept folder may have been deleted since; the root is then tried, and an unreadable root
  // throws before anything changes.
  if (target != root && GetFileAttributesW(Wide(target).c_str()) == INVALID_FILE_ATTRIBUTES) target = root;
  if (GetFileAttributesW(Wide(target).c_str()) == INVALID_FILE_ATTRIBUTES) {
    throw std::runtime_error("Cannot read the drive '" + root + "': " + xl::SystemErrorText(GetLastError()));
  }
  SetDirectory(target);
}

std::string TDirectoryListBox::PathAt(int row) const {
  return row >= 0 && static_cast<size_t>(row) < rows_.size() ? rows_[static_cast<size_t>(row)].path : std::string();
}

std::vector<std::string> TDirectoryListBox::Names() const { return RowTexts(handle_); }

void TDirectoryListBox::EnterSelected() {
  LRESULT row = SendMessageW(handle_, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return;
  // PathAt returns a copy, which matters here: SetDirectory rebuilds rows_ while it may still need
  // the path.
  SetDirectory(PathAt(static_cast<int>(row)));
}

void TDirectoryListBox::Refresh() {
  LRESULT row = SendMessageW(handle_, LB_GETCURSEL, 0, 0);
  // The path is remembered, not the row number, since rows shift when folders come or go. If it is
  // no longer listed, the selection that BuildList made, the current folder, stays.
  const std::string selected = row == LB_ERR ? std::string() : PathAt(static_cast<int>(row));
  BuildList();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].path == selected) SendMessageW(handle_, LB_SETCURSEL, i, 0);
  }
}

void TDirectoryListBox::BuildList() {
  rows_.clear();
  // The path from the drive's root down to the directory.
  std::string root = TDriveComboBox::DriveOf(directory_);
  rows_.push_back({root, 0, true});
  std::string walk = root;
  size_t start = root.size();
  // For "C:\Docs\New" the rows are "C:\" at level 0, "C:\Docs" at level 1 and "C:\Docs\New" at
  // level 2. The last of them is the current folder, so its subfolders get level 3.
  while (start < directory_.size()) {
    size_t end = directory_.find('\\', start);
    if (end == std::string::npos) end = directory_.size();
    if (end > start) {
      walk = WithSeparator(walk) + directory_.substr(start, end - start);
      rows_.push_back({walk, static_cast<int>(rows_.size()), true});
    }
    start = end + 1;
  }
  int current = static_cast<int>(rows_.size()) - 1;
  for (const std::wstring& sub : Entries(directory_, true)) {
    rows_.push_back({WithSeparator(directory_) + Narrow(sub), current + 1, false});
  }
  // Painting is off while the list is refilled, to avoid flicker; the list must be invalidated
  // afterwards, because changes made meanwhile were not painted.
  SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    // The root row shows its whole path, the others just the part after the last backslash.
    std::string name = i == 0 ? row.path : row.path.substr(row.path.rfind('\\') + 1);
    SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
  }
  SendMessageW(handle_, LB_SETCURSEL, current, 0);
  SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TDirectoryListBox::Draw(const DRAWITEMSTRUCT& item, UINT dpi) {
  // Also covers the item number -1 of an empty list, which as an unsigned number is beyond any
  // row.
  if (item.itemID >= rows_.size()) return;
  const Row& row = rows_[item.itemID];
  const Glyphs& glyphs = SharedGlyphs();
  DrawRow(item, row.open ? glyphs.open_folder : glyphs.folder, row.level * Scale(10, dpi));
}

// ---------------------------------------------------------------- files

void TFileListBox::SetDirectory(const std::string& directory) {
  directory_ = directory;
  Update();
}

void TFileListBox::SetMask(const std::string& mask) {
  mask_ = mask;
  Update();
}

// Reads the folder again and so drops the selection; Refresh is the variant that keeps it. Without
// a folder the list is left empty.
void TFileListBox::Update() {
  SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
  if (!directory_.empty()) {
    std::wstring mask = Wide(mask_);
    for (const std::wstring& name : Entries(directory_, false)) {
      // Matched against the long name only ("*.xls" is not "*.xlsx").
      if (PathMatchSpecW(name.c_str(), mask.c_str())) {
        SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      }
    }
  }
  SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TFileListBox::Refresh() {
  LRESULT row = SendMessageW(handle_, LB_GETCURSEL, 0, 0);
  // The name has to be fetched before Update empties the control.
  const std::wstring selected = row == LB_ERR ? std::wstring() : RowText(handle_, static_cast<int>(row));
  Update();
  if (selected.empty()) return;
  // Starting at -1 searches the list from its top.
  LRESULT found = SendMessageW(handle_, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(selected.c_str()));
  // LB_FINDSTRINGEXACT ignores case; the name must match exactly.
  if (found != LB_ERR && RowText(handle_, static_cast<int>(found)) == selected) SendMessageW(handle_, LB_SETCURSEL, found, 0);
}

std::string TFileListBox::FileName() const {
  LRESULT row = SendMessageW(handle_, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return {};
  return FileListFileName(directory_, Narrow(RowText(handle_, static_cast<int>(row))), kPathSeparator);
}

std::vector<std::string> TFileListBox::Names() const { return RowTexts(handle_); }

void TFileListBox::Draw(const DRAWITEMSTRUCT& item, UINT dpi) { DrawRow(item, SharedGlyphs().file, 0); }

// ---------------------------------------------------------------- filter

void TFilterComboBox::SetFilter(const std::string& filter) {
  // The control and masks_ are refilled in the same order, so that Mask can use the selected
  // index. The file list keeps its old mask until Changed or SetFileList runs.
  SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
  masks_.clear();
  for (const FilterEntry& entry : ParseFilter(filter)) {
    SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry.name).c_str()));
    masks_.push_back(entry.mask);
  }
  // With no entries, -1 clears the selection and Mask answers "*.*".
  SendMessageW(handle_, CB_SETCURSEL, masks_.empty() ? -1 : 0, 0);
}

std::string TFilterComboBox::Mask() const {
  LRESULT i = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
  return i == CB_ERR || static_cast<size_t>(i) >= masks_.size() ? std::string("*.*") : masks_[static_cast<size_t>(i)];
}

void TFilterComboBox::SetFileList(TFileListBox* list) {
  // The pointer is kept for later changes, so the list must outlive its use here; null unties it.
  // A new list gets the current mask at once.
  file_list_ = list;
  Changed();
}

void TFilterComboBox::Changed() {
  if (file_list_) file_list_->SetMask(Mask());
}

}  // namespace wolist
