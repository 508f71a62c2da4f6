// The tick timer on Win32: the clock the host's schedule runs on, which does not count sleep, and a
// one-shot timer message re-armed for each of its due times.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/tick_schedule.h"

namespace win32 {

// The unbiased interrupt time (in 100 ns units, the time the machine has been awake: sleep and
// hibernation are not in it) in the schedule's microseconds.
constexpr platform::TickSchedule::Micros MicrosOfUnbiasedTime(std::uint64_t hundredNs) {
  return static_cast<platform::TickSchedule::Micros>(hundredNs / 10);
}

// The schedule's clock: the unbiased interrupt time now, so that a period does not run on while the
// machine sleeps, as the Linux program's monotonic clock does not.
platform::TickSchedule::Micros SteadyNow();

// The host's one-shot timer as WM_TIMER messages to the window, at 1 ms resolution while a period
// runs.
class TickTimer {
 public:
  static constexpr UINT_PTR kId = 1;

  TickTimer() = default;
  ~TickTimer() { Stop(); }
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // The window whose WM_TIMER messages carry the ticks.
  void Attach(HWND window) { window_ = window; }

  // A period's schedule has started: the finer resolution from now; the time loading winmm takes
  // is then left out of the first delay.
  void Starting();
  // One WM_TIMER for kId after delayMs (a period has started first). The system's timer repeats:
  // each message arms it again, or stops it.
  void Arm(int delayMs);
  // No more messages, and the system's resolution back as it was.
  void Stop();

 private:
  // The system's timer resolution at 1 ms while the timer runs, where winmm can be had.
  void FineResolution(bool on);

  HWND window_ = nullptr;
  bool fine_ = false;
  using PeriodCall = UINT(WINAPI*)(UINT);
  PeriodCall beginPeriod_ = nullptr;
  PeriodCall endPeriod_ = nullptr;
  bool winmmTried_ = false;
};

}  // namespace win32
