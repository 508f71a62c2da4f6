// DLLs outside the known ones come from the system directory, by its full path, and once the
// process is restricted a bare name finds nothing beside the program.
#include "win32/system_library.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

TEST(SystemLibrary, LoadsFromTheSystemDirectory) {
  wchar_t directory[MAX_PATH];
  const UINT n = GetSystemDirectoryW(directory, MAX_PATH);
  ASSERT_GT(n, 0u);
  for (const wchar_t* name : {L"winmm.dll", L"gdiplus.dll"}) {
    HMODULE module = win32::LoadSystemLibrary(name);
    ASSERT_TRUE(module) << name;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    EXPECT_EQ(Lower(std::wstring(path, length)), Lower(std::wstring(directory, n) + L"\\" + name));
  }
  EXPECT_EQ(win32::LoadSystemLibrary(L"no-such-library.dll"), nullptr);
}

TEST(SystemLibrary, AfterTheProcessIsRestrictedNothingIsTakenFromBesideIt) {
  // waktoria_planted.dll lies beside this program and nowhere else (tests/win32/CMakeLists.txt).
  HMODULE planted = LoadLibraryW(L"waktoria_planted.dll");
  ASSERT_TRUE(planted) << "a bare name does not find the planted DLL even before: nothing to test";
  FreeLibrary(planted);
  ASSERT_EQ(GetModuleHandleW(L"waktoria_planted.dll"), nullptr);

  win32::SearchSystemDirectoryOnly();
  EXPECT_EQ(LoadLibraryW(L"waktoria_planted.dll"), nullptr);
  wchar_t directory[MAX_PATH];
  const UINT n = GetSystemDirectoryW(directory, MAX_PATH);
  HMODULE system = LoadLibraryW(L"winmm.dll");
  ASSERT_TRUE(system) << "a system DLL is no longer found by its bare name";
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(system, path, MAX_PATH);
  EXPECT_EQ(Lower(std::wstring(path, length)), Lower(std::wstring(directory, n) + L"\\winmm.dll"));
  // Near enough to the usual order for any test that runs after this one in the same process.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace
