// Start-up of the Windows program: Form1 loaded and shown, then its messages until it closes.
#pragma once

#include <windows.h>

namespace win32 {

// Runs the program until its window closes or it ends itself; returns the exit status.
int Run(HINSTANCE instance, int showCommand);

}  // namespace win32
