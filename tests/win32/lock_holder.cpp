// Holds the session lock named on its command line until it is killed, as a running program would
// until it crashed; sets the event named after it once it holds it ("-": none). With a window
// class after that, it also shows a window of that class (minimised with a fourth argument
// "minimised") that answers every message, as another program standing in for the timer would.
#include <windows.h>

#include "win32/session_lock.h"

namespace {

LRESULT CALLBACK StandIn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  win32::SessionLock lock(argv[1]);
  const bool signals = lstrcmpW(argv[2], L"-") != 0;
  HANDLE ready = signals ? OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]) : nullptr;
  if ((signals && !ready) || lock.AnotherRuns()) return 3;
  if (argc < 4) {
    if (ready) SetEvent(ready);
    Sleep(INFINITE);
    return 0;
  }
  WNDCLASSW type{};
  type.lpfnWndProc = StandIn;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = argv[3];
  if (!RegisterClassW(&type)) return 4;
  HWND window = CreateWindowExW(0, argv[3], L"Waktoria", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                nullptr, nullptr, type.hInstance, nullptr);
  if (!window) return 5;
  const bool minimised = argc > 4 && lstrcmpiW(argv[4], L"minimised") == 0;
  ShowWindow(window, minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
  if (ready) SetEvent(ready);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
