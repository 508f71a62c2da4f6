// The tick timer on Qt: a single-shot timer re-armed for each absolute due time of the tick
// schedule, on the monotonic clock (which stops while the machine sleeps), so that no error builds
// up.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>

#include "platform/tick_schedule.h"

namespace platform::qt {

class TickTimer {
 public:
  explicit TickTimer(std::function<void()> onTick);

  // Turning it on starts a fresh schedule from now; turning it off stops it. No change, no effect.
  void SetRunning(bool on, int intervalMs);
  bool running() const { return running_; }

  // The tick as the timer delivers it (public so that a test can deliver one without waiting).
  void OnTimeout();

 private:
  void Arm();

  std::function<void()> onTick_;
  QTimer timer_;
  TickSchedule schedule_;
  bool running_ = false;
  // Counts starts, so that a tick knows whether its handler began a new run.
  std::uint64_t runs_ = 0;
};

}  // namespace platform::qt
