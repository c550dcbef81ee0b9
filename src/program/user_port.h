// What the commands show the person: the port between the core and a face.
// The window implements it with message boxes and Label4, the batch mode with
// stderr/stdout lines, tests with a recorder.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace wolist {

class UserPort {
 public:
  virtual ~UserPort() = default;
  // Warning box: warning icon, one OK button, `text` exactly as given.
  // `detail`, when not empty, says which file failed and why; the window
  // shows it as the box's informative text, the batch mode as a "note: "
  // line after the warning.
  virtual void Warning(const std::string& text, const std::string& detail) = 0;
  void Warning(const std::string& text) { Warning(text, std::string()); }
  // Plain message box.
  virtual void Message(const std::string& text) = 0;
  // Label4 shows the count; the window may hold back repaints that come
  // faster than the screen shows them, never the last count.
  virtual void CountChanged(int32_t count) = 0;
  // A note that has no box in the window (batch mode prints it); optional.
  virtual void Note(const std::string& /*text*/) {}
};

// The detail of an open-failure warning: the file and the cause. `what`
// names the workbook ("the production schedule"). A file error names the
// file already; another failure (the spreadsheet server cannot be started)
// gets the file put before it; an empty path means that no file has been
// chosen.
std::string OpenFailureDetail(const std::string& what, const std::string& path, const std::exception& error);

}  // namespace wolist

namespace wolist {

// How a command ended when it did not raise: completed, or ended by a
// warning box or a message box (batch mode exits 0, 1, 1; an escaping
// exception is an error, exit 2).
enum class CommandEnd { kCompleted, kWarning, kMessage };

}  // namespace wolist
