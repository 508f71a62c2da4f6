// DLLs outside the known ones come from the system directory, by its full path.
#include "platform/win32/system_library.h"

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
    HMODULE module = platform::win32::LoadSystemLibrary(name);
    ASSERT_TRUE(module) << name;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    EXPECT_EQ(Lower(std::wstring(path, length)), Lower(std::wstring(directory, n) + L"\\" + name));
  }
  EXPECT_EQ(platform::win32::LoadSystemLibrary(L"no-such-library.dll"), nullptr);
}

}  // namespace
