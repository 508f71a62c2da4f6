// The Windows session lock: held while its holder lives, and nothing left of it once the holder
// has been killed, so that a crashed program never blocks the next start; a second start brings
// forward only a window of the program itself.
#include "win32/session_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using win32::BringForward;
using win32::SessionLock;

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

// lock_holder.exe holding the lock `name` (and showing a window where `window` is given) until it
// is ended; `held` false when it did not take the lock within the bound.
class HeldLock {
 public:
  explicit HeldLock(const std::wstring& name, const std::wstring& window = L"") {
    const std::wstring readyName = Unique(L"ready");
    ready_ = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    std::wstring commandLine = L"lock_holder.exe " + name + L" " + readyName + window;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ready_ && CreateProcessW(Holder().c_str(), commandLine.data(), nullptr, nullptr,
                                        FALSE, 0, nullptr, nullptr, &startup, &holder_);
    held = started_ && WaitForSingleObject(ready_, 60000) == WAIT_OBJECT_0;
  }
  ~HeldLock() {
    End();
    if (ready_) CloseHandle(ready_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // As a crash ends it: no clean-up of its own.
  void End() {
    if (!started_) return;
    TerminateProcess(holder_.hProcess, 3);
    WaitForSingleObject(holder_.hProcess, 60000);
    CloseHandle(holder_.hThread);
    CloseHandle(holder_.hProcess);
    started_ = false;
  }
  DWORD Id() const { return holder_.dwProcessId; }

  bool held = false;

 private:
  HANDLE ready_ = nullptr;
  bool started_ = false;
  PROCESS_INFORMATION holder_{};
};

TEST(SessionLock, HeldWhileItsHolderLivesAndFreeOnceItIsKilled) {
  const std::wstring name = Unique(L"lock");
  {
    SessionLock first(name.c_str());
    EXPECT_FALSE(first.AnotherRuns());
    SessionLock second(name.c_str());
    EXPECT_TRUE(second.AnotherRuns());
  }

  HeldLock holder(name);
  if (holder.held) {
    SessionLock meanwhile(name.c_str());
    EXPECT_TRUE(meanwhile.AnotherRuns());
  }
  holder.End();
  ASSERT_TRUE(holder.held) << "the holder did not take the lock";

  SessionLock next(name.c_str());
  EXPECT_FALSE(next.AnotherRuns());
}

// The window of `windowClass` that process `id` shows; null when there is none.
HWND WindowOf(const wchar_t* windowClass, DWORD id) {
  for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window;
       window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == id) return window;
  }
  return nullptr;
}

TEST(SessionLock, OnlyAWindowOfThisProgramFileIsBroughtForward) {
  // This test program stands for the running timer: its window runs the same program file as
  // the start that looks for it. lock_holder.exe's window of the same class is another program's.
  const std::wstring windowClass = Unique(L"Form");
  WNDCLASSW type{};
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = windowClass.c_str();
  ASSERT_TRUE(RegisterClassW(&type));
  const struct {
    const char* what;
    bool ownWindow;
    bool broughtForward;
  } cases[] = {
      {"a stand-in window alone", false, false},
      {"a stand-in window beside the timer's, minimised", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldLock standIn(Unique(L"lock"), L" " + windowClass + L" minimised");
    ASSERT_TRUE(standIn.held);
    const HWND other = WindowOf(windowClass.c_str(), standIn.Id());
    ASSERT_NE(other, nullptr);
    HWND own = nullptr;
    if (c.ownWindow) {
      own = CreateWindowExW(0, windowClass.c_str(), L"Waktoria", WS_OVERLAPPEDWINDOW, 20, 20, 300,
                            200, nullptr, nullptr, type.hInstance, nullptr);
      ASSERT_NE(own, nullptr);
      ShowWindow(own, SW_SHOWMINNOACTIVE);
    }
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(BringForward(windowClass.c_str()), c.broughtForward);
    EXPECT_LT(GetTickCount64() - started, 3000u) << "within its bound";
    EXPECT_TRUE(IsIconic(other)) << "the stand-in is never restored";
    if (own) {
      EXPECT_FALSE(IsIconic(own)) << "the timer's window is restored";
      DestroyWindow(own);
    }
  }
  UnregisterClassW(windowClass.c_str(), type.hInstance);
}

}  // namespace
