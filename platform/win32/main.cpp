// The Windows program: Form1 on the Win32 API.
#include <windows.h>

#include "platform/win32/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return platform::win32::Run(instance, showCommand);
}
