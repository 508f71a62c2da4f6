// What the program's end takes on Linux: /sbin/shutdown run to its answer while the window's events
// go on, the box that reports, and the exit that lets nothing run afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/effects.h"
#include "qt/services.h"

namespace platform::qt {

// Everything the end reaches outside the process through. The program uses SystemHooks(); tests
// record instead, so that no test can start the real shutdown or end the test process.
struct Hooks {
  // Runs `program` (an absolute path) with `args`, with no shell and no PATH search, and waits up
  // to boundMs for it to end while the window's events go on; what it wrote on its standard error
  // is what it said.
  std::function<CommandRun(const std::string& program, const std::vector<std::string>& args,
                           int boundMs)>
      run;
  // Ends the process at once with this exit status. Must not return (a test's hook throws).
  std::function<void(int status)> exit;
};

Hooks SystemHooks();

// The argv of the end command on Linux: the immediate power-off by absolute path, in both forms
// (logind takes nothing harder from a user; no Linux seat answers that it is locked).
std::vector<std::string> LinuxArgvFor(PowerOff form);

class Ending final : public EndSteps {
 public:
  Ending(Hooks hooks, ServedWindow& window);

  // /sbin/shutdown's exit status 0 means the system takes the session down; anything else failed.
  CommandRun RunEndCommand(PowerOff form, int boundMs) override;
  // The system takes the session down once /sbin/shutdown has said yes: this process ends with it.
  SessionEnd AwaitSessionEnd(int, bool) override { return SessionEnd::Ended; }
  void ShowReport(std::string_view message) override;
  [[noreturn]] void End(int status) override;

 private:
  Hooks hooks_;
  ServedWindow& window_;
};

}  // namespace platform::qt
