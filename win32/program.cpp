// The message loop of the one window, with the dialog manager's keyboard handling, and a second
// start in the same session handed to the running program.
#include "win32/program.h"

#include "platform/effects.h"
#include "win32/form_window.h"
#include "win32/session_lock.h"

namespace win32 {
namespace {

// The window takes no typed text (its lists are picked from, not typed into), so an input method
// has nothing to do; without it no input-method window is made for each window and no input
// context is set up when the window is activated, which under Wine holds the first paint back by
// some 15 ms. It is taken from the imm32 that user32 has already loaded: nothing is loaded for it.
void WithoutInputMethod() {
  HMODULE imm = GetModuleHandleW(L"imm32.dll");
  if (!imm) return;
  using DisableCall = BOOL(WINAPI*)(DWORD);
  auto disable =
      reinterpret_cast<DisableCall>(reinterpret_cast<void*>(GetProcAddress(imm, "ImmDisableIME")));
  if (disable) disable(static_cast<DWORD>(-1));  // every thread of the process
}

// One lock for every start in this desktop session, whatever folder the program was started from.
constexpr wchar_t kSessionLock[] = L"Local\\Waktoria.SessionLock";

}  // namespace

int Run(HINSTANCE instance, int showCommand) {
  SessionLock lock(kSessionLock);
  // A second start ends once the running window came forward. Where nothing answers for the lock
  // (a stopped or hung program, or any other that holds the mutex), a seat without a timer would
  // be worse than two windows: this one runs as the first does.
  if (lock.AnotherRuns() && BringForward(kFormWindowClass)) return 0;
  WithoutInputMethod();
  FormWindow window(instance);
  if (!window.Open(showCommand)) return platform::kExitFailed;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window.Handle(), &msg)) continue;  // Tab and the arrow keys move the focus
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace win32
