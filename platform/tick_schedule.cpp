// The tick schedule's arithmetic.
#include "platform/tick_schedule.h"

namespace platform {

void TickSchedule::Start(Micros now, int intervalMs) {
  start_ = now;
  // Widened before multiplying, so a long interval cannot overflow; zero or less becomes one
  // millisecond.
  interval_ = intervalMs > 0 ? static_cast<Micros>(intervalMs) * 1000 : 1000;
  ticks_ = 0;
}

bool TickSchedule::TakeDue(Micros now) {
  if (now + kEarlyTolerance < Due()) return false;
  ++ticks_;
  return true;
}

int TickSchedule::DelayMs(Micros now) const {
  const Micros rest = Due() - now;
  if (rest <= 0) return 0;
  // A rest of 1 gives 1 ms, 1000 gives 1, 1001 gives 2.
  return static_cast<int>((rest + 999) / 1000);
}

}  // namespace platform
