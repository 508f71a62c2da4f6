// The end command watched through the window's messages, and the boxes and exit of the end.
#include "win32/ending.h"

#include <string>

#include "win32/shell_command.h"
#include "win32/text.h"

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
  session_ = Session::Going;  // what was said before this command is not its answer
  const std::string_view commandLine = EndCommandLine(form);
  HANDLE process = services_.StartEndCommand(form);
  // The session may end before shutdown.exe does: then that is the answer.
  const bool answered =
      PumpUntil(process, kCommandBoundMs, [this] { return session_ == Session::Ending; });
  DWORD code = 0;
  const bool exited = answered && WaitForSingleObject(process, 0) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (session_ == Session::Ending) return {};
  if (!exited) {
    return {EndAnswer::Kind::Failed, "\"" + std::string(commandLine) + "\" did not finish within " +
                                         std::to_string(kCommandBoundMs / 1000) + " s."};
  }
  return AnswerFor(commandLine, code, SystemMessage(code));
}

SessionEnd Ending::AwaitSessionEnd() {
  PumpUntil(nullptr, kSessionBoundMs, [this] { return session_ != Session::Going; });
  switch (session_) {
    case Session::Ending:
      return {true, ""};
    case Session::EndCancelled:
      return {false, "The end of the session was cancelled: a program held it back."};
    case Session::Going:
      break;
  }
  return {false, "The session did not end within " + std::to_string(kSessionBoundMs / 1000) +
                     " s of the shutdown's start."};
}

void Ending::ReportError(std::string_view message) {
  MessageBoxW(window_.Handle(), Widen(message).c_str(), L"Waktoria", MB_OK | MB_ICONERROR);
  ExitProcess(1);
}

}  // namespace platform::win32
