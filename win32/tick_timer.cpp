// The schedule's clock on Windows, the one-shot timer armed against it, and the finer timer
// resolution from winmm, loaded from the system directory only once a period starts.
#include "win32/tick_timer.h"

#include "win32/system_library.h"

namespace win32 {

platform::TickSchedule::Micros SteadyNow() {
  // It advances at the system's clock interrupt: every millisecond while the period holds the
  // resolution at 1 ms, within the schedule's early tolerance.
  ULONGLONG hundredNs = 0;
  QueryUnbiasedInterruptTime(&hundredNs);
  return MicrosOfUnbiasedTime(hundredNs);
}

void TickTimer::Starting() {
  if (!fine_) FineResolution(true);
}

void TickTimer::Arm(int delayMs) {
  SetTimer(window_, kId, static_cast<UINT>(delayMs), nullptr);
}

void TickTimer::Stop() {
  if (window_) KillTimer(window_, kId);
  if (fine_) FineResolution(false);
}

void TickTimer::FineResolution(bool on) {
  // Timer messages come on the system's clock tick (some 15.6 ms) unless asked for finer.
  if (on && !winmmTried_) {
    winmmTried_ = true;
    if (HMODULE winmm = LoadSystemLibrary(L"winmm.dll")) {
      beginPeriod_ = reinterpret_cast<PeriodCall>(
          reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
      endPeriod_ = reinterpret_cast<PeriodCall>(
          reinterpret_cast<void*>(GetProcAddress(winmm, "timeEndPeriod")));
      if (!beginPeriod_ || !endPeriod_) beginPeriod_ = endPeriod_ = nullptr;
    }
  }
  fine_ = on;
  if (!beginPeriod_) return;
  if (on)
    beginPeriod_(1);
  else
    endPeriod_(1);
}

}  // namespace win32
