// A timer whose tick n falls at start + n x interval on the monotonic clock: no error builds up.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>

namespace platform::qt {

// When the ticks of one run of a timer are due. Plain arithmetic, so that it can be checked without
// waiting.
class TickSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  void Start(Clock::time_point now, std::chrono::milliseconds interval);

  // The time the next tick is due.
  Clock::time_point Due() const { return start_ + interval_ * ticks_ + interval_; }

  // Milliseconds from now until the next tick is due, rounded up so that it never comes early; 0
  // when it is already due.
  int DelayMs(Clock::time_point now) const;

  // Takes the next tick if it is due at `now` (then the one after becomes the next). A wake-up
  // before the due time takes nothing. However late, one call takes one tick: none is skipped, none
  // doubled.
  bool TakeDue(Clock::time_point now);

  std::int64_t ticks() const { return ticks_; }

 private:
  Clock::time_point start_{};
  std::chrono::milliseconds interval_{1};
  std::int64_t ticks_ = 0;
};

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
  std::uint64_t runs_ =
      0;  // counts starts, so that a tick knows whether its handler began a new run
};

}  // namespace platform::qt
