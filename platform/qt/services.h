// The platform services on Qt: message boxes and see-through for the handlers; the end command and
// the program's end for the window, which carries out a handler's effects.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"
#include "platform/colour.h"
#include "platform/services.h"

class QWidget;

namespace platform::qt {

// Everything that reaches outside the process. The program uses SystemHooks(); tests record
// instead, so that no test can start the real shutdown or end the test process.
struct Hooks {
  // Starts `program` (an absolute path) with `args`, detached, with no shell and no PATH search.
  // Returns the new process's id, or nothing when it could not be started.
  std::function<std::optional<long long>(const std::string& program,
                                         const std::vector<std::string>& args)>
      launch;
  // Ends the process at once with this exit status. Must not return (a test's hook throws).
  std::function<void(int status)> exit;
};

Hooks SystemHooks();

// The argv that carries out the portable end command on Linux; nothing for any other command line.
std::optional<std::vector<std::string>> LinuxArgvFor(std::string_view commandLine);

inline constexpr int kExitAfterRuntimeError = 1;

// What the services need from the window they serve: the owner of its boxes, and its shape.
class ServedWindow {
 public:
  virtual ~ServedWindow() = default;
  // The window that message boxes belong to, or null for boxes of their own.
  virtual QWidget* BoxOwner() = 0;
  // From now on pixels drawn in `key` are not shown.
  virtual void SeeThrough(Colour key) = 0;
};

class Services final : public platform::Services {
 public:
  Services(Hooks hooks, ServedWindow& window);

  int MsgBox(std::string_view prompt, int style, std::string_view title) override;
  void MakeColourSeeThrough(Colour key) override;

  // Starts the command without waiting for it; a command line other than the end command, or a
  // failure to start, throws RuntimeError.
  void Shell(std::string_view commandLine, int windowStyle);

  // Ends the program at once: nothing of the program runs afterwards.
  [[noreturn]] void End();

  // Shows the error in a box that names it, then ends the program with a failure status.
  [[noreturn]] void ReportAndExit(const RuntimeError& err);

 private:
  [[noreturn]] void Exit(int status);

  Hooks hooks_;
  ServedWindow& window_;
};

}  // namespace platform::qt
