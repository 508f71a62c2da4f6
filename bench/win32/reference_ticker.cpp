// The floor for the cadence benchmark: under the same Wine, a click starts 61 captions at click + n
// x 990 ms, timed as tightly as Win32 allows (a message wait to each absolute due time on the
// performance counter).
#include <windows.h>

#include <cstdio>

namespace {

constexpr int kTicks = 61;
constexpr LONGLONG kIntervalUs = 990000;

LARGE_INTEGER frequency;
LONGLONG startUs = -1;  // -1: not started
int ticked = 0;

LONGLONG NowUs() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart * 1000000 / frequency.QuadPart;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && startUs < 0) {
    startUs = NowUs();
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  QueryPerformanceFrequency(&frequency);
  timeBeginPeriod(1);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"ReferenceTicker";
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&windowClass);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  RECT frame{0, 0, 200, 100};
  AdjustWindowRect(&frame, style, FALSE);
  HWND hwnd =
      CreateWindowW(L"ReferenceTicker", L"Reference", style, 20, 20, frame.right - frame.left,
                    frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  CreateWindowW(L"BUTTON", L"GO", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 200, 100, hwnd,
                nullptr, instance, nullptr);
  ShowWindow(hwnd, SW_SHOW);

  for (;;) {
    DWORD waitMs = INFINITE;
    if (startUs >= 0) {
      const LONGLONG due = startUs + (ticked + 1) * kIntervalUs;
      const LONGLONG rest = due - NowUs();
      if (rest <= 0) {
        const int left = kTicks - 1 - ticked;  // 60, 59, ... 0 seconds
        wchar_t caption[16];
        swprintf(caption, 16, L"%02d:%02d:%02d", left / 3600, left / 60 % 60, left % 60);
        SetWindowTextW(hwnd, caption);
        if (++ticked == kTicks) {
          GdiFlush();
          Sleep(200);  // let the last caption reach the X server before the process goes
          return 0;
        }
        continue;
      }
      waitMs = static_cast<DWORD>((rest + 999) / 1000);
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 0;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}
