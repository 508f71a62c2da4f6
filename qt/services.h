// The platform services on Qt: message boxes and see-through for the handlers; the end command and
// the program's end for the window, which carries out a handler's effects.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/form_host.h"
#include "platform/colour.h"
#include "platform/effects.h"
#include "platform/runtime.h"
#include "platform/services.h"

class QWidget;

namespace platform::qt {

// Everything that reaches outside the process. The program uses SystemHooks(); tests record
// instead, so that no test can start the real shutdown or end the test process.
// What became of a program run to its end.
struct RunResult {
  bool started = false;
  bool finished = false;    // within the bound
  int exitCode = 0;         // once finished: its exit status, or -1 when a signal ended it
  std::string errorOutput;  // what it wrote on its standard error
};

struct Hooks {
  // Runs `program` (an absolute path) with `args`, with no shell and no PATH search, and waits up
  // to boundMs for it to end while the window's events go on.
  std::function<RunResult(const std::string& program, const std::vector<std::string>& args,
                          int boundMs)>
      run;
  // Ends the process at once with this exit status. Must not return (a test's hook throws).
  std::function<void(int status)> exit;
};

Hooks SystemHooks();

// The argv of the end command on Linux: the immediate power-off by absolute path, in both forms
// (logind takes nothing harder from a user; no Linux seat answers that it is locked).
std::vector<std::string> LinuxArgvFor(PowerOff form);

// What /sbin/shutdown's run says: exit 0 means the system takes the session down; anything else,
// or no end within the bound, failed, with the command's own words as the reason.
EndAnswer AnswerFor(const std::vector<std::string>& argv, const RunResult& result, int boundMs);

inline constexpr int kExitAfterRuntimeError = 1;
// How long /sbin/shutdown may take to answer: logind answers at once, but polkit may first ask
// an agent, which may wait for a password.
inline constexpr int kEndCommandBoundMs = 30000;

// What the services need from the window they serve: the owner of its boxes, and its shape.
class ServedWindow {
 public:
  virtual ~ServedWindow() = default;
  // The window that message boxes belong to, or null for boxes of their own.
  virtual QWidget* BoxOwner() = 0;
  // Brings a minimised window back, so that a box that reports the end stands in front of it.
  virtual void ShowForReport() = 0;
  // From now on pixels drawn in `key` are not shown.
  virtual void SeeThrough(Colour key) = 0;
};

class Services final : public platform::Services, public host::EndSteps {
 public:
  Services(Hooks hooks, ServedWindow& window);

  bool Confirm(std::string_view prompt, std::string_view title) override;
  void Warn(std::string_view prompt, std::string_view title) override;
  void MakeColourSeeThrough(Colour key) override;

  // Runs the end command to its answer; a failure to start throws RuntimeError.
  EndAnswer RunEndCommand(PowerOff form) override;
  // The system takes the session down once /sbin/shutdown has said yes.
  SessionEnd AwaitSessionEnd() override { return {true, ""}; }
  // Shows, in front of the window, that the end did not take the machine down.
  void ReportEndFailure(std::string_view message) override;
  // Ends the program at once with this status: nothing of the program runs afterwards.
  [[noreturn]] void End(int status) override;
  // Shows the error's message in a box, then ends the program with a failure status.
  [[noreturn]] void ReportError(std::string_view message) override;

 private:
  [[noreturn]] void Exit(int status);

  Hooks hooks_;
  ServedWindow& window_;
};

}  // namespace platform::qt
