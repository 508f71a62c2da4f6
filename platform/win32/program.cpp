// The message loop of the one window, with the dialog manager's keyboard handling.
#include "platform/win32/program.h"

#include "platform/win32/form_window.h"

namespace platform::win32 {

int Run(HINSTANCE instance, int showCommand) {
  FormWindow window(instance);
  if (!window.Open(showCommand)) return 1;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window.Handle(), &msg)) continue;  // Tab and the arrow keys move the focus
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace platform::win32
