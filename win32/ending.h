// What the program's end takes on Windows: the end command watched while the window's messages go
// on (the session's end comes as a message), the box that reports, and the exit.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/effects.h"
#include "win32/services.h"

namespace win32 {

class Ending final : public platform::EndSteps {
 public:
  explicit Ending(Services& services) : services_(services) {}

  // WM_ENDSESSION: whether the session is ending after all, or its end was cancelled. Any program
  // can post or send it, so neither is proof: a session that really ends ends this process, and
  // one still here when the bound runs out did not end, whatever was said.
  void SessionAnswered(bool ending) { cancelled_ = !ending; }

  // shutdown.exe's exit status is its answer; a session that ends meanwhile ends this process
  // before it comes.
  platform::CommandRun RunEndCommand(platform::PowerOff form, int boundMs) override;
  // Never Ended: a session that ends ends this process.
  platform::SessionEnd AwaitSessionEnd(int boundMs, bool untilCancelled) override;
  void ShowReport(std::string_view message) override { services_.ShowReport(message); }
  [[noreturn]] void End(int status) override { ExitProcess(static_cast<UINT>(status)); }

 private:
  // Dispatches this thread's messages, so that the window paints and answers the session's
  // questions, until `object` (if any) is signalled, done() is true, or `boundMs` has passed;
  // returns false in the last case.
  template <class Done>
  bool PumpUntil(HANDLE object, DWORD boundMs, Done done);

  Services& services_;
  // Whether the last word on the session since the end command last started was that its end
  // was cancelled.
  bool cancelled_ = false;
};

}  // namespace win32
