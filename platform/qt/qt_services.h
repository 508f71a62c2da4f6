// The platform services on Qt: message boxes, the end command, the program's end, see-through.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"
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

// What the services need from the window they serve.
class ServedWindow {
 public:
  virtual ~ServedWindow() = default;
  // The window that message boxes belong to, or null for boxes of their own.
  virtual QWidget* BoxOwner() = 0;
  // From now on pixels drawn in `key` are not shown.
  virtual void SeeThrough(Colour key) = 0;
  // The program ends inside a handler: shows at once what the handler has set so far, as the
  // original platform's property setters do, so that the last caption reaches the screen.
  virtual void ShowNow() = 0;
};

class QtServices final : public Services {
 public:
  QtServices(Hooks hooks, ServedWindow& window);

  int MsgBox(std::string_view prompt, int style, std::string_view title) override;
  double Shell(std::string_view commandLine, int windowStyle) override;
  [[noreturn]] void End() override;
  void MakeColourSeeThrough(Colour key) override;

  // Shows the error in a box that names it, then ends the program with a failure status.
  [[noreturn]] void ReportAndExit(const RuntimeError& err);

 private:
  [[noreturn]] void Exit(int status);

  Hooks hooks_;
  ServedWindow& window_;
};

}  // namespace platform::qt
