// The Windows program: Form1 on the Win32 API.
#include <windows.h>

#include "win32/program.h"
#include "win32/system_library.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // Before anything loads a DLL, so that none comes from the program's folder.
  win32::SearchSystemDirectoryOnly();
  return win32::Run(instance, showCommand);
}
