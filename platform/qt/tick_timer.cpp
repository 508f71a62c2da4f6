// The timer re-armed for each absolute due time: a single-shot QTimer for the time left until it.
#include "platform/qt/tick_timer.h"

#include <utility>

namespace platform::qt {

void TickSchedule::Start(Clock::time_point now, std::chrono::milliseconds interval) {
  start_ = now;
  interval_ = interval.count() > 0 ? interval : std::chrono::milliseconds(1);
  ticks_ = 0;
}

int TickSchedule::DelayMs(Clock::time_point now) const {
  const Clock::duration left = Due() - now;
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool TickSchedule::TakeDue(Clock::time_point now) {
  if (now < Due()) return false;
  ++ticks_;
  return true;
}

TickTimer::TickTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.callOnTimeout([this] { OnTimeout(); });
}

void TickTimer::SetRunning(bool on, int intervalMs) {
  if (on == running_) return;
  running_ = on;
  if (!on) {
    timer_.stop();
    return;
  }
  ++runs_;
  schedule_.Start(TickSchedule::Clock::now(), std::chrono::milliseconds(intervalMs));
  Arm();
}

void TickTimer::Arm() {
  timer_.start(schedule_.DelayMs(TickSchedule::Clock::now()));
}

void TickTimer::OnTimeout() {
  if (!running_) return;
  if (!schedule_.TakeDue(TickSchedule::Clock::now())) {
    Arm();  // woke before the due time
    return;
  }
  const std::uint64_t run = runs_;
  onTick_();
  // The handler may have stopped the timer, or stopped and restarted it (which armed the new run).
  if (running_ && run == runs_) Arm();
}

}  // namespace platform::qt
