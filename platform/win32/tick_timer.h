// Timer1 on Win32: a one-shot timer message re-armed for each absolute due time of the tick
// schedule, so that no error builds up.
#pragma once

#include <windows.h>

#include "platform/tick_schedule.h"

namespace platform::win32 {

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

  HWND window_ = nullptr;
  TickSchedule schedule_;
  bool running_ = false;
};

}  // namespace platform::win32
