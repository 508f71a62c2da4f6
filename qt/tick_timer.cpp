// The timer re-armed for each absolute due time: a single-shot QTimer for the time left until it.
#include "qt/tick_timer.h"

#include <chrono>
#include <utility>

namespace platform::qt {
namespace {

TickSchedule::Micros Now() {
  // CLOCK_MONOTONIC: it does not count while the machine is suspended, so sleep is not charged.
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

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
  schedule_.Start(Now(), intervalMs);
  Arm();
}

void TickTimer::Arm() {
  timer_.start(schedule_.DelayMs(Now()));
}

void TickTimer::OnTimeout() {
  if (!running_) return;
  if (!schedule_.TakeDue(Now())) {
    Arm();  // woke before the due time
    return;
  }
  const std::uint64_t run = runs_;
  onTick_();
  // The handler may have stopped the timer, or stopped and restarted it (which armed the new run).
  if (running_ && run == runs_) Arm();
}

}  // namespace platform::qt
