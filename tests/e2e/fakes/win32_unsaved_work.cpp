// Plays a program with unsaved work in a test prefix: a small window that answers the session's
// "may it end?" with no, as an editor waiting for its user does. It notes each question in the file
// named by its one argument (a Windows path), so a test can tell whether it was asked.
#include <windows.h>

namespace {

const wchar_t* notes = nullptr;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      if (notes) {
        const HANDLE file = CreateFileW(notes, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
          DWORD written = 0;
          WriteFile(file, "asked\n", 6, &written, nullptr);
          CloseHandle(file);
        }
      }
      return FALSE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc > 1) notes = argv[1];
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"WaktoriaTestUnsavedWork";
  if (!RegisterClassW(&wc)) return 2;
  // Small and in a corner, clear of the window under test.
  HWND window = CreateWindowW(wc.lpszClassName, L"Unsaved work", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 160, 80, nullptr, nullptr, instance, nullptr);
  if (!window) return 3;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
