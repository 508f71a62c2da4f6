// When a timer's ticks are due: tick n at start + n x interval on the backend's clock, whatever the
// delivery delays, so that no error builds up however long a period runs.
#pragma once

#include <cstdint>

namespace platform {

// Plain arithmetic on microseconds of a clock that the backend reads and passes in: one that runs
// while the machine is awake and stops while it sleeps, so that sleep is not charged to a period.
class TickSchedule {
 public:
  using Micros = std::int64_t;

  // A wake-up this much before the due time still takes the tick: a system timer rounds to its own
  // clock, and arming again for so small a rest would only make the tick later.
  static constexpr Micros kEarlyTolerance = 2000;

  // A fresh schedule: the first tick is due one interval after now.
  void Start(Micros now, int intervalMs);

  Micros Due() const { return start_ + (ticks_ + 1) * interval_; }
  std::int64_t ticks() const { return ticks_; }

  // A wake-up at now: true, and the next tick becomes due, when this one is due (or nearly).
  // However late the wake-up, it takes one tick: none is skipped, none doubled, so a stalled
  // program catches up one tick per wake-up.
  bool TakeDue(Micros now);

  // Whole milliseconds to arm a one-shot timer for, rounded up so that it does not come before the
  // due time; 0 when that has passed.
  int DelayMs(Micros now) const;

 private:
  Micros start_ = 0;
  Micros interval_ = 1000;
  std::int64_t ticks_ = 0;
};

}  // namespace platform
