// The end command watched through the window's messages, and the boxes and exit of the end.
#include "win32/ending.h"

#include <string>

#include "win32/shell_command.h"

namespace platform::win32 {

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

EndAnswer Ending::RunEndCommand(PowerOff form) {
  cancelled_ = false;  // what was said before this command is not its answer
  form_ = form;
  const std::string_view commandLine = EndCommandLine(form);
  HANDLE process = services_.StartEndCommand(form);
  // Its exit status is the answer. A session that ends meanwhile ends this process before it
  // comes; WM_ENDSESSION alone, which any program can post, answers nothing.
  const bool answered = PumpUntil(process, kCommandBoundMs, [] { return false; });
  DWORD code = 0;
  const bool exited = answered && WaitForSingleObject(process, 0) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!exited) {
    return {EndAnswer::Kind::Failed, "\"" + std::string(commandLine) + "\" did not finish within " +
                                         std::to_string(kCommandBoundMs / 1000) + " s."};
  }
  return AnswerFor(commandLine, code, SystemMessage(code));
}

SessionEnd Ending::AwaitSessionEnd() {
  // A cancelled end is worth forcing at once (forcing can only take the machine down more surely);
  // once forced, nothing said counts: the bound decides. A session that ends never returns here.
  const bool asked = form_ == PowerOff::Asked;
  PumpUntil(nullptr, kSessionBoundMs, [this, asked] { return asked && cancelled_; });
  if (asked && cancelled_) {
    return {false, "The end of the session was cancelled: a program held it back."};
  }
  return {false, "The session did not end within " + std::to_string(kSessionBoundMs / 1000) +
                     " s of the shutdown's start."};
}

void Ending::ReportError(std::string_view message) {
  services_.ShowError(message);
  ExitProcess(1);
}

}  // namespace platform::win32
