// The system DLLs that are not known DLLs, loaded from the system directory only: a file of the
// same name beside the program or in the current folder is never taken.
#pragma once

#include <windows.h>

namespace win32 {

// The system directory's `name` (such as L"winmm.dll"), loaded and kept; nullptr when it cannot be.
HMODULE LoadSystemLibrary(const wchar_t* name);

// From now on every load by a bare name, those the system's own DLLs make on the program's behalf
// included, looks in the system directory only, not beside the program (which may be unpacked in
// Downloads). Does nothing on Windows 7 without KB2533623, which lacks the call.
void SearchSystemDirectoryOnly();

}  // namespace win32
