// The system's opener on Windows: ShellExecuteExW with the verb "open", which
// starts the program that Windows opens the file's kind with (the PDF
// viewer for "DD.pdf"). It shows no box of its own: a failure is thrown
// with its cause for the program's warning box.
#pragma once

#include <windows.h>

#include <string>

#include "program/document_opener.h"

namespace wolist {

class ShellOpener : public DocumentOpener {
 public:
  // `owner`: the window that the started program and any system prompt
  // belong to; may be null.
  explicit ShellOpener(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }
  void Open(const std::string& path) override;

  // The cause for a failure of ShellExecuteExW with this error code.
  static std::string Cause(DWORD error);

 private:
  HWND owner_;
};

}  // namespace wolist
