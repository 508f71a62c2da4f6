// What the program's end takes on Windows: the end command watched while the window's messages go
// on (the session's end comes as a message), the boxes that report, and the exit.
#pragma once

#include <windows.h>

#include <string_view>

#include "host/form_host.h"
#include "platform/effects.h"
#include "win32/services.h"

namespace platform::win32 {

// How long shutdown.exe may take to answer (it answers at once on a working seat), and how long the
// session may take to end after a shutdown began before it is forced, or given up on once forced.
inline constexpr DWORD kCommandBoundMs = 30000;
inline constexpr DWORD kSessionBoundMs = 30000;

class Ending final : public host::EndSteps {
 public:
  explicit Ending(Services& services) : services_(services) {}

  // WM_ENDSESSION: whether the session is ending after all, or its end was cancelled. Any program
  // can post or send it, so neither is proof: a session that really ends ends this process, and
  // one still here when the bound runs out did not end, whatever was said.
  void SessionAnswered(bool ending) { cancelled_ = !ending; }

  EndAnswer RunEndCommand(PowerOff form) override;
  SessionEnd AwaitSessionEnd() override;
  void ReportEndFailure(std::string_view message) override { services_.ReportEndFailure(message); }
  [[noreturn]] void End(int status) override { services_.End(status); }
  [[noreturn]] void ReportError(std::string_view message) override;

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
  PowerOff form_ = PowerOff::Asked;  // of the command last started
};

}  // namespace platform::win32
