// Turns the core's power-off into the exact process launch, the system's own shutdown.exe, and its
// exit status into what the end does next.
#include "win32/shell_command.h"

#include <windows.h>

namespace win32 {

std::string_view EndCommandLine(platform::PowerOff form) {
  return form == platform::PowerOff::Forced ? "shutdown -s -f -t 00" : "shutdown -s -t 00";
}

std::optional<Launch> PlanLaunch(platform::PowerOff form, std::wstring_view systemDirectory) {
  if (systemDirectory.empty()) return std::nullopt;
  const std::string_view commandLine = EndCommandLine(form);
  Launch launch;
  launch.application.assign(systemDirectory);
  if (launch.application.back() != L'\\') launch.application += L'\\';
  launch.application += L"shutdown.exe";
  launch.commandLine.assign(commandLine.begin(), commandLine.end());  // plain ASCII
  launch.showCommand = SW_SHOWMINIMIZED;
  return launch;
}

platform::EndAnswer::Kind MeaningOf(unsigned long exitCode) {
  constexpr unsigned long kShutdownInProgress = 1115;  // ERROR_SHUTDOWN_IN_PROGRESS
  constexpr unsigned long kShutdownScheduled = 1190;   // ERROR_SHUTDOWN_IS_SCHEDULED
  constexpr unsigned long kMachineLocked = 1271;       // ERROR_MACHINE_LOCKED
  if (exitCode == 0 || exitCode == kShutdownInProgress || exitCode == kShutdownScheduled) {
    return platform::EndAnswer::Kind::Began;
  }
  return exitCode == kMachineLocked ? platform::EndAnswer::Kind::Locked
                                    : platform::EndAnswer::Kind::Failed;
}

}  // namespace win32
