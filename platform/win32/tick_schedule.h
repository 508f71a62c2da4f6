// When the countdown timer's ticks are due: tick n at start + n x interval, whatever the delivery
// delays, so that no error accumulates however long a period runs.
#pragma once

#include <cstdint>

namespace win32 {

class TickSchedule {
 public:
  // A timer message may come this much before the due time (timers round to their clock) and still
  // count as the tick; re-arming for such a small rest would only make the tick later.
  static constexpr std::int64_t kEarlyToleranceUs = 2000;

  // A fresh schedule: the first tick is due one interval after now.
  void Start(std::int64_t nowUs, int intervalMs) {
    origin_ = nowUs;
    intervalUs_ = static_cast<std::int64_t>(intervalMs) * 1000;
    next_ = 1;
  }

  std::int64_t Due() const { return origin_ + next_ * intervalUs_; }
  std::int64_t TicksFired() const { return next_ - 1; }

  // A timer message arrived at now: true (and the schedule moves on by exactly one tick) when the
  // next tick is due; false when the message came too early and the timer must be armed again.
  bool Fire(std::int64_t nowUs) {
    if (nowUs + kEarlyToleranceUs < Due()) return false;
    ++next_;
    return true;
  }

  // Milliseconds to arm a one-shot timer for, so that it comes at the next due time; 0 when that
  // has passed (a late tick is caught up at once, one tick per message, none skipped).
  unsigned DelayMs(std::int64_t nowUs) const {
    std::int64_t rest = Due() - nowUs;
    if (rest <= 0) return 0;
    return static_cast<unsigned>(rest / 1000);
  }

 private:
  std::int64_t origin_ = 0;
  std::int64_t intervalUs_ = 0;
  std::int64_t next_ = 1;
};

}  // namespace win32
