// The Windows session lock: held while its holder lives, and nothing left of it once the holder
// has been killed, so that a crashed program never blocks the next start.
#include "win32/session_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using platform::win32::SessionLock;

// Names of this test run's own, so that nothing else in the session meets them.
std::wstring Unique(const wchar_t* what) {
  return std::wstring(L"Local\\Waktoria.test.") + what + L"." +
         std::to_wstring(GetCurrentProcessId());
}

// lock_holder.exe is built beside the tests.
std::wstring Holder() {
  wchar_t self[MAX_PATH];
  const DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, size);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"lock_holder.exe";
}

TEST(SessionLock, HeldWhileItsHolderLivesAndFreeOnceItIsKilled) {
  const std::wstring name = Unique(L"lock");
  {
    SessionLock first(name.c_str());
    EXPECT_FALSE(first.AnotherRuns());
    SessionLock second(name.c_str());
    EXPECT_TRUE(second.AnotherRuns());
  }

  const std::wstring readyName = Unique(L"ready");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
  ASSERT_NE(ready, nullptr);
  std::wstring commandLine = L"lock_holder.exe " + name + L" " + readyName;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(CreateProcessW(Holder().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &holder))
      << GetLastError();
  const bool held = WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0;
  if (held) {
    SessionLock meanwhile(name.c_str());
    EXPECT_TRUE(meanwhile.AnotherRuns());
  }
  TerminateProcess(holder.hProcess, 3);  // as a crash ends it: no clean-up of its own
  WaitForSingleObject(holder.hProcess, 60000);
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
  CloseHandle(ready);
  ASSERT_TRUE(held) << "the holder did not take the lock";

  SessionLock next(name.c_str());
  EXPECT_FALSE(next.AnotherRuns());
}

}  // namespace
