// Shows a command's running count on a window that a command updates far
// more often than a screen can show it, such as Label4 during a conversion
// run, which counts thousands of work orders a second: repainting each of
// them would cost many times the run itself.
//
// Set() holds the newest count and shows it through `show` when it is due:
// the first one of a run at once, then one whenever `interval` has passed
// since the last one shown. Flush() shows the count held back, if any; a
// face calls it before a box covers the window. A Run, made when a command
// starts and dropped when it ends however it ends, restarts the pace and
// shows the last count.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace wolist {

class PacedCount {
 public:
  using Clock = std::chrono::steady_clock;
  // About one frame of a 60 Hz screen.
  static constexpr std::chrono::milliseconds kScreenFrame{15};

  explicit PacedCount(std::function<void(int32_t)> show, std::chrono::nanoseconds interval = kScreenFrame,
                      std::function<Clock::time_point()> now = &Clock::now)
      : show_(std::move(show)), interval_(interval), now_(std::move(now)) {}

  void Set(int32_t count) {
    held_ = count;
    const Clock::time_point t = now_();
    if (shown_any_ && t - last_ < interval_) return;
    shown_any_ = true;
    last_ = t;
    Flush();
  }

  void Flush() {
    if (!held_) return;
    const int32_t count = *held_;
    held_.reset();
    show_(count);
  }

  class Run {
   public:
    explicit Run(PacedCount& paced) : paced_(paced) { paced_.shown_any_ = false; }
    ~Run() { paced_.Flush(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    PacedCount& paced_;
  };

 private:
  std::function<void(int32_t)> show_;
  std::chrono::nanoseconds interval_;
  std::function<Clock::time_point()> now_;
  std::optional<int32_t> held_;
  bool shown_any_ = false;
  Clock::time_point last_{};
};

}  // namespace wolist
