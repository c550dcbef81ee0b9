// Opening a file in the program that the system opens its kind of file
// with (a PDF in the PDF viewer): the one system service of the windows
// that hands work to another program. Each window face has its own (Windows:
// ShellExecuteExW "open"; Linux: the desktop's opener, xdg-open); tests
// record instead.
#pragma once

#include <string>

namespace wolist {

class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  // Hands the file at `path` to the system's program for it. Throws
  // std::runtime_error whose message is the cause alone (the caller names
  // the file) when the system cannot open it.
  virtual void Open(const std::string& path) = 0;
};

}  // namespace wolist
