// LoadLibraryExW restricted to the system directory, the full path where Windows 7 lacks that, and
// the same restriction for the whole process.
#include "win32/system_library.h"

namespace win32 {

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // Windows 7 without KB2533623 rejects the flag: the full path then names the file, and its own
  // imports are looked for beside it first.
  wchar_t path[MAX_PATH + 1];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  if (path[n - 1] != L'\\') path[n++] = L'\\';
  for (; *name && n < MAX_PATH; ++name) path[n++] = *name;
  if (*name) return nullptr;
  path[n] = L'\0';
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void SearchSystemDirectoryOnly() {
  // Looked up, not imported: an import Windows 7 without the update lacks would stop the program.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  auto set = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace win32
