// The session lock on Windows: the mutex's existence is the lock, so nothing outlives its holder.
#include "win32/session_lock.h"

#include "platform/session_lock_name.h"

namespace win32 {
namespace {

// Room for any program file's full path a start is given (Windows' own limit is MAX_PATH); a longer
// one is not read, and no window is then taken for the timer.
constexpr DWORD kPathMax = 1024;

// The full path of the program file `process` runs, in `path`; false when it cannot be read.
bool ImageOf(HANDLE process, wchar_t (&path)[kPathMax]) {
  DWORD size = kPathMax;
  return QueryFullProcessImageNameW(process, 0, path, &size) && size > 0;
}

// Whether `window` is of a process that runs the same program file as this one (`own`): only such a
// window is the timer. A window of the same class made by any other program is not.
bool OfThisProgram(HWND window, const wchar_t* own) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  HANDLE process = id ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id) : nullptr;
  if (!process) return false;
  wchar_t image[kPathMax];
  const bool read = ImageOf(process, image);
  CloseHandle(process);
  // Windows' file names are the same whatever their case.
  return read && CompareStringOrdinal(image, -1, own, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

SessionLock::SessionLock(const wchar_t* name) {
  mutex_ = CreateMutexW(nullptr, FALSE, name);
  another_ = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
}

SessionLock::~SessionLock() {
  if (mutex_) CloseHandle(mutex_);
}

bool BringForward(const wchar_t* windowClass) {
  wchar_t own[kPathMax];
  if (!ImageOf(GetCurrentProcess(), own)) return false;
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(platform::kSecondStartAnswerMs);
  for (;;) {
    // Every window of the class, as another program's may come first.
    for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window;
         window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      DWORD_PTR result = 0;
      // A window that does not answer (a stopped or hung program) shows no timer anyone can use.
      if (IsWindowVisible(window) && OfThisProgram(window, own) &&
          SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                              static_cast<UINT>(deadline - now), &result)) {
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        // This process was just started by the user, so the system lets it hand over the
        // foreground.
        SetForegroundWindow(window);
        return true;
      }
    }
    if (GetTickCount64() >= deadline) return false;
    Sleep(50);
  }
}

}  // namespace win32
