// The desktop's opener on Linux: "xdg-open" with the file's path as its one
// argument, started directly (no shell reads the path), which hands the file
// to the program the desktop opens its kind with.
//
// Open waits up to `wait` for xdg-open to end, which it does at once within
// a desktop environment (it hands over to gio, kde-open ...) and gives its
// exit status: a failure is thrown with its cause. Without a desktop
// environment xdg-open runs the viewer itself and ends with it; Open then
// returns once `wait` has passed and leaves xdg-open running, and a failure
// it reports later goes to `late_failure` (path, cause) from the event loop,
// as long as the opener lives.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "program/document_opener.h"

namespace wolist {

class DesktopOpener : public DocumentOpener {
 public:
  using LateFailure = std::function<void(const std::string& path, const std::string& cause)>;
  explicit DesktopOpener(LateFailure late_failure, std::chrono::milliseconds wait = std::chrono::milliseconds(2000))
      : late_failure_(std::make_shared<LateFailure>(std::move(late_failure))), wait_(wait) {}

  void Open(const std::string& path) override;

  // The cause that xdg-open's exit status (see xdg-open(1)) and its last
  // line of errors tell; empty for success.
  static std::string ExitCause(int status, bool crashed, const std::string& errors);

 private:
  std::shared_ptr<LateFailure> late_failure_;
  std::chrono::milliseconds wait_;
};

}  // namespace wolist
