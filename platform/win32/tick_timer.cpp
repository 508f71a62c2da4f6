// The schedule's clock on Windows and the one-shot timer armed against it.
#include "platform/win32/tick_timer.h"

#include <mmsystem.h>

#include <cstdint>

namespace platform::win32 {
namespace {

TickSchedule::Micros Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const std::int64_t f = frequency.QuadPart;
  return count.QuadPart / f * 1000000 + count.QuadPart % f * 1000000 / f;
}

}  // namespace

void TickTimer::SetRunning(bool on, int intervalMs) {
  if (on == running_) return;
  running_ = on;
  if (on) {
    // Timer messages come on the system's clock tick unless asked for finer.
    timeBeginPeriod(1);
    schedule_.Start(Now(), intervalMs);
    Arm();
  } else {
    if (window_) KillTimer(window_, kId);
    timeEndPeriod(1);
  }
}

bool TickTimer::OnMessage() {
  if (!running_) {
    KillTimer(window_, kId);
    return false;
  }
  const bool due = schedule_.TakeDue(Now());
  Arm();
  return due;
}

void TickTimer::Arm() {
  // A one-shot delay to the next absolute due time, armed again at every message: no creep.
  SetTimer(window_, kId, static_cast<UINT>(schedule_.DelayMs(Now())), nullptr);
}

}  // namespace platform::win32
