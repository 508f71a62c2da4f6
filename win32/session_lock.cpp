// The session lock on Windows: the mutex's existence is the lock, so nothing outlives its holder.
#include "win32/session_lock.h"

namespace platform::win32 {

SessionLock::SessionLock(const wchar_t* name) {
  mutex_ = CreateMutexW(nullptr, FALSE, name);
  another_ = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
}

SessionLock::~SessionLock() {
  if (mutex_) CloseHandle(mutex_);
}

bool BringForward(const wchar_t* windowClass) {
  // Some 5 s: a log-on start on a busy machine may still be loading.
  for (int attempt = 0; attempt < 100; ++attempt) {
    HWND window = FindWindowW(windowClass, nullptr);
    if (window && IsWindowVisible(window)) {
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      // This process was just started by the user, so the system lets it hand over the foreground.
      SetForegroundWindow(window);
      return true;
    }
    Sleep(50);
  }
  return false;
}

}  // namespace platform::win32
