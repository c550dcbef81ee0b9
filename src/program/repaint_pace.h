// Paces a display that a command updates far more often than a screen can
// show it, such as Label4 during a conversion run, which counts thousands of
// work orders a second: repainting each of them would cost many times the
// run itself.
//
// Due() says whether an update offered now is to be shown: the first one
// after Restart() at once, then one whenever `interval` has passed since the
// last one shown. Updates in between are skipped; showing the last value
// when the command ends, or before a box covers the window, is the caller's
// part.
#pragma once

#include <chrono>
#include <functional>

namespace wolist {

class RepaintPace {
 public:
  using Clock = std::chrono::steady_clock;
  // About one frame of a 60 Hz screen.
  static constexpr std::chrono::milliseconds kScreenFrame{15};

  explicit RepaintPace(std::chrono::nanoseconds interval = kScreenFrame,
                       std::function<Clock::time_point()> now = &Clock::now)
      : interval_(interval), now_(std::move(now)) {}

  // True when an update offered now is to be shown; it then counts as shown.
  bool Due() {
    const Clock::time_point t = now_();
    if (shown_any_ && t - last_ < interval_) return false;
    shown_any_ = true;
    last_ = t;
    return true;
  }

  // The next update is due at once.
  void Restart() { shown_any_ = false; }

 private:
  std::chrono::nanoseconds interval_;
  std::function<Clock::time_point()> now_;
  bool shown_any_ = false;
  Clock::time_point last_{};
};

}  // namespace wolist
