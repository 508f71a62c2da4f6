// Turns the core's end command into the exact process launch, the system's own shutdown.exe, and
// its exit status into what the end does next.
#include "platform/win32/shell_command.h"

#include <windows.h>

#include "countdown/countdown.h"

namespace platform::win32 {

int ShowCommandFor(int windowStyle) {
  // The one style the end command is started with: minimised, with the focus.
  return windowStyle == 2 ? SW_SHOWMINIMIZED : -1;
}

std::optional<Launch> PlanLaunch(std::string_view commandLine, int windowStyle,
                                 std::wstring_view systemDirectory) {
  int show = ShowCommandFor(windowStyle);
  const bool known =
      commandLine == countdown::kEndCommand || commandLine == countdown::kForcedEndCommand;
  if (!known || show < 0 || systemDirectory.empty()) return std::nullopt;
  Launch launch;
  launch.application.assign(systemDirectory);
  if (launch.application.back() != L'\\') launch.application += L'\\';
  launch.application += L"shutdown.exe";
  launch.commandLine.assign(commandLine.begin(), commandLine.end());  // plain ASCII
  launch.showCommand = show;
  return launch;
}

EndAnswer AnswerFor(std::string_view commandLine, unsigned long exitCode,
                    std::string_view systemMessage) {
  constexpr unsigned long kShutdownInProgress = 1115;  // ERROR_SHUTDOWN_IN_PROGRESS
  constexpr unsigned long kShutdownScheduled = 1190;   // ERROR_SHUTDOWN_IS_SCHEDULED
  constexpr unsigned long kMachineLocked = 1271;       // ERROR_MACHINE_LOCKED
  if (exitCode == 0 || exitCode == kShutdownInProgress || exitCode == kShutdownScheduled) return {};
  std::string why = "\"";
  why += commandLine;
  why += "\" ended with status " + std::to_string(exitCode);
  if (!systemMessage.empty()) {
    why += ": ";
    why += systemMessage;
  }
  const auto kind = exitCode == kMachineLocked ? EndAnswer::Kind::Locked : EndAnswer::Kind::Failed;
  return {kind, why};
}

}  // namespace platform::win32
