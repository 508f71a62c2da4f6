// The system DLLs that are not known DLLs, loaded from the system directory only: a file of the
// same name beside the program or in the current folder is never taken.
#pragma once

#include <windows.h>

namespace platform::win32 {

// The system directory's `name` (such as L"winmm.dll"), loaded and kept; nullptr when it cannot be.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace platform::win32
