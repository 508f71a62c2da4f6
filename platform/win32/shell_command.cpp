// Turns the core's end command into the exact process launch: the system's own shutdown.exe.
#include "platform/win32/shell_command.h"

#include <windows.h>

#include "countdown/countdown.h"

namespace platform::win32 {

int ShowCommandFor(int windowStyle) {
  switch (windowStyle) {
    case 0:
      return SW_HIDE;
    case 1:
      return SW_SHOWNORMAL;
    case 2:
      return SW_SHOWMINIMIZED;
    case 3:
      return SW_SHOWMAXIMIZED;
    case 4:
      return SW_SHOWNOACTIVATE;
    case 6:
      return SW_SHOWMINNOACTIVE;
    default:
      return -1;
  }
}

std::optional<Launch> PlanLaunch(std::string_view commandLine, int windowStyle,
                                 std::wstring_view systemDirectory) {
  int show = ShowCommandFor(windowStyle);
  if (commandLine != countdown::kEndCommand || show < 0 || systemDirectory.empty())
    return std::nullopt;
  Launch launch;
  launch.application.assign(systemDirectory);
  if (launch.application.back() != L'\\') launch.application += L'\\';
  launch.application += L"shutdown.exe";
  launch.commandLine = L"shutdown -s -t 00";
  launch.showCommand = show;
  return launch;
}

}  // namespace platform::win32
