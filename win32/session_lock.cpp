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
  const ULONGLONG deadline = GetTickCount64() + kAnswerBoundMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    HWND window = FindWindowW(windowClass, nullptr);
    DWORD_PTR result = 0;
    // A window that does not answer (a stopped or hung program) shows no timer anyone can use.
    if (window && IsWindowVisible(window) &&
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                            static_cast<UINT>(deadline - now), &result)) {
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      // This process was just started by the user, so the system lets it hand over the foreground.
      SetForegroundWindow(window);
      return true;
    }
    Sleep(50);
  }
}

}  // namespace platform::win32
