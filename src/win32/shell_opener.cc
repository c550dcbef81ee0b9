#include "win32/shell_opener.h"

#include <shellapi.h>

#include <stdexcept>

#include "spreadsheet/text_win32.h"

namespace wolist {

std::string ShellOpener::Cause(DWORD error) {
  switch (error) {
    case ERROR_NO_ASSOCIATION:
    // Wine, finding no program for the kind, tries to run the file itself.
    case ERROR_BAD_EXE_FORMAT:
      return "Windows has no program set to open this kind of file (install a PDF viewer)";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "the file does not exist";
    case ERROR_ACCESS_DENIED:
      return "permission denied";
    default:
      return xl::SystemErrorText(error);
  }
}

void ShellOpener::Open(const std::string& path) {
  std::wstring file = xl::Utf16FromUtf8(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No box of the shell's own; the program's warning says what failed.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = owner_;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) throw std::runtime_error(Cause(GetLastError()));
}

}  // namespace wolist
