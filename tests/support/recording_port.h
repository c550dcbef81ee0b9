// A user port that records what a command shows: the boxes as
// "warning: ..." / "message: ..." lines, the warnings' details, and every
// count it reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/user_port.h"

namespace wolist::test {

class RecordingPort : public UserPort {
 public:
  using UserPort::Warning;
  void Warning(const std::string& text, const std::string& detail) override {
    boxes.push_back("warning: " + text);
    details.push_back(detail);
  }
  void Message(const std::string& text) override { boxes.push_back("message: " + text); }
  void CountChanged(int32_t count) override { counts.push_back(count); }
  std::vector<std::string> boxes;
  std::vector<std::string> details;  // of the warnings, in order
  std::vector<int32_t> counts;
};

}  // namespace wolist::test
