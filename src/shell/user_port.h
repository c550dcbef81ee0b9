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
