// Spaces out the work a stream of directory changes causes: the first change of a burst is
// handled at once, the rest together once the interval has passed since then. Measured on
// the steady clock, so a wall-clock step (NTP, a suspended laptop, the user setting the time)
// can neither stall the updates nor let them run on every change.
#pragma once

#include <chrono>
#include <optional>

namespace tsl {

class ChangeThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChangeThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(1000))
      : interval_(interval) {}

  // Zero when the work may run now (counted as done at now); otherwise how long to wait
  // before asking again.
  std::chrono::milliseconds admit(Clock::time_point now) {
    if (last_ && now - *last_ < interval_) {
      return std::chrono::ceil<std::chrono::milliseconds>(interval_ - (now - *last_));
    }
    last_ = now;
    return std::chrono::milliseconds(0);
  }

  // The work ran at now, whether or not admit allowed it then (a deferred run came due).
  void ranAt(Clock::time_point now) { last_ = now; }

  // A run at now would still be held back.
  bool waiting(Clock::time_point now) const { return last_ && now - *last_ < interval_; }

  void reset() { last_.reset(); }

  std::chrono::milliseconds interval() const { return interval_; }

 private:
  std::chrono::milliseconds interval_;
  std::optional<Clock::time_point> last_;
};

}  // namespace tsl
