// The tick timer on Win32: a one-shot timer message re-armed for each absolute due time of the tick
// schedule, so that no error builds up, on a clock that does not count sleep.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/tick_schedule.h"

namespace platform::win32 {

// The unbiased interrupt time (in 100 ns units, the time the machine has been awake: sleep and
// hibernation are not in it) in the schedule's microseconds.
constexpr TickSchedule::Micros MicrosOfUnbiasedTime(std::uint64_t hundredNs) {
  return static_cast<TickSchedule::Micros>(hundredNs / 10);
}

// The schedule's clock: the unbiased interrupt time now, so that a period does not run on while the
// machine sleeps, as the Linux program's monotonic clock does not.
TickSchedule::Micros SteadyNow();

class TickTimer {
 public:
  static constexpr UINT_PTR kId = 1;

  TickTimer() = default;
  ~TickTimer() { SetRunning(false, 0); }
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // The window whose WM_TIMER messages carry the ticks.
  void Attach(HWND window) { window_ = window; }

  // Turning it on starts a fresh schedule from now; turning it off stops it. No change, no effect.
  void SetRunning(bool on, int intervalMs);
  bool running() const { return running_; }

  // A WM_TIMER message for kId arrived: re-arms the timer and returns whether a tick is due.
  bool OnMessage();

 private:
  void Arm();
  // The system's timer resolution at 1 ms while the timer runs, where winmm can be had.
  void FineResolution(bool on);

  HWND window_ = nullptr;
  TickSchedule schedule_;
  bool running_ = false;
  using PeriodCall = UINT(WINAPI*)(UINT);
  PeriodCall beginPeriod_ = nullptr;
  PeriodCall endPeriod_ = nullptr;
  bool winmmTried_ = false;
};

}  // namespace platform::win32
