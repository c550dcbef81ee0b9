// What the commands show the person: the port between the core and a face.
// The window implements it with message boxes and Label4, the batch mode with
// stderr/stdout lines, tests with a recorder.
#pragma once

#include <cstdint>
#include <string>

namespace wolist {

class UserPort {
 public:
  virtual ~UserPort() = default;
  // Warning box: warning icon, one OK button.
  virtual void Warning(const std::string& text) = 0;
  // Plain message box.
  virtual void Message(const std::string& text) = 0;
  // Label4 shows the count and repaints at once.
  virtual void CountChanged(int32_t count) = 0;
  // A note that has no box in the window (batch mode prints it); optional.
  virtual void Note(const std::string& /*text*/) {}
};

}  // namespace wolist

namespace wolist {

// How a command ended when it did not raise: completed, or ended by a
// warning box or a message box (batch mode exits 0, 1, 1; an escaping
// exception is an error, exit 2).
enum class CommandEnd { kCompleted, kWarning, kMessage };

}  // namespace wolist
