// The end command watched through the window's messages.
#include "win32/ending.h"

#include "win32/shell_command.h"

namespace win32 {

template <class Done>
bool Ending::PumpUntil(HANDLE object, DWORD boundMs, Done done) {
  const ULONGLONG deadline = GetTickCount64() + boundMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;  // the end decides when the program ends
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done() || (object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0)) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjectsEx(object ? 1 : 0, object ? &object : nullptr,
                                static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

platform::CommandRun Ending::RunEndCommand(platform::PowerOff form, int boundMs) {
  cancelled_ = false;  // what was said before this command is not its answer
  platform::CommandRun run;
  run.command = EndCommandLine(form);
  HANDLE process = services_.StartEndCommand(form);
  run.started = process != nullptr;
  if (!run.started) return run;
  // WM_ENDSESSION alone, which any program can post, answers nothing.
  const bool answered = PumpUntil(process, static_cast<DWORD>(boundMs), [] { return false; });
  DWORD code = 0;
  run.finished = answered && WaitForSingleObject(process, 0) == WAIT_OBJECT_0 &&
                 GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (run.finished) {
    run.status = code;
    run.meaning = MeaningOf(code);
    run.said = SystemMessage(code);
  }
  return run;
}

platform::SessionEnd Ending::AwaitSessionEnd(int boundMs, bool untilCancelled) {
  PumpUntil(nullptr, static_cast<DWORD>(boundMs),
            [this, untilCancelled] { return untilCancelled && cancelled_; });
  return untilCancelled && cancelled_ ? platform::SessionEnd::Cancelled
                                      : platform::SessionEnd::Unended;
}

}  // namespace win32
