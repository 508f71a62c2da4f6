// The Windows program: one window, dispatched until it closes or the program ends itself.
#include <windows.h>

#include "platform/win32/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  win32::MainWindow window(instance);
  if (!window.Open(showCommand)) return 1;
  return window.Run();
}
