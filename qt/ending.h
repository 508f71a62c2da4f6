// What the program's end takes on Linux: /sbin/shutdown run to its answer while the window's events
// go on, the box that reports, and the exit that lets nothing run afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/effects.h"
#include "qt/services.h"

namespace qt {

// A program that holds the shutdown back, as logind and /proc name it.
struct Inhibitor {
  std::string who;  // what it calls itself
  std::string why;  // the reason it gives
  unsigned pid = 0;
  std::string comm;  // its process name, where it can be read
  std::string user;  // its user's name, or the uid
};

// How long logind may take to list the inhibitors after a refusal.
inline constexpr int kInhibitorsBoundMs = 2000;

// Everything the end reaches outside the process through. The program uses SystemHooks(); tests
// record instead, so that no test can start the real shutdown or end the test process.
struct EndHooks {
  // Runs `program` (an absolute path) with `args`, with no shell and no PATH search, and waits up
  // to boundMs for it to end while the window's events go on; what it wrote on its standard error
  // is what it said.
  std::function<platform::CommandRun(const std::string& program,
                                     const std::vector<std::string>& args, int boundMs)>
      run;
  // Ends the process at once with this exit status. Must not return (a test's hook throws).
  std::function<void(int status)> exit;
  // While on, the session's end ends the process at once with status 0: a SIGTERM or SIGHUP (what
  // systemd sends a session's processes) or the loss of the X server (Qt's exit then; on Wayland
  // Qt ends the process itself). Off puts back what these did before.
  std::function<void(bool on)> endWithSession;
  // Waits up to boundMs for the session's end while the window's events go on; whether it came
  // (the process ends with it, so the program's own hook returns only false).
  std::function<bool(int boundMs)> awaitSessionEnd;
  // The programs of other users that hold the shutdown back (logind's block inhibitors), as
  // logind lists them within boundMs; none where it does not answer.
  std::function<std::vector<Inhibitor>(int boundMs)> inhibitors;
};

EndHooks SystemHooks();

// The argv of the end command on Linux: the immediate power-off by absolute path, in both forms
// (logind takes nothing harder from a user; no Linux seat answers that it is locked).
std::vector<std::string> LinuxArgvFor(platform::PowerOff form);

// The line that names a program holding the shutdown back, in systemd's words.
std::string InhibitorLine(const Inhibitor& inhibitor);

class Ending final : public platform::EndSteps {
 public:
  Ending(EndHooks hooks, ServedWindow& window);

  // /sbin/shutdown's exit status 0 means the system takes the session down; anything else failed,
  // and where other programs hold the shutdown back, the answer names them.
  platform::CommandRun RunEndCommand(platform::PowerOff form, int boundMs) override;
  // The session's end ends this process (systemd's SIGTERM, the display gone); when nothing comes
  // within the bound, the session did not end. Nothing on Linux says that it was cancelled.
  platform::SessionEnd AwaitSessionEnd(int boundMs, bool) override;
  // Both forms are one command: systemd answers a second one that a shutdown is under way.
  bool HasForcedForm() const override { return false; }
  void ShowReport(std::string_view message) override;
  [[noreturn]] void End(int status) override;

 private:
  EndHooks hooks_;
  ServedWindow& window_;
};

}  // namespace qt
