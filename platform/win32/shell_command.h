// The one command the program may start, and the run time's window styles as ShowWindow values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

struct Launch {
  std::wstring application;  // full path: never a bare name that a search could resolve elsewhere
  std::wstring commandLine;
  int showCommand;  // an SW_ value
};

// The launch for the end command, run as systemDirectory's shutdown.exe. Nothing else is started:
// any other command line, or an unknown window style, gives no launch.
std::optional<Launch> PlanLaunch(std::string_view commandLine, int windowStyle,
                                 std::wstring_view systemDirectory);

// The run time's window style (0 hidden, 1 normal, 2 minimised, 3 maximised, 4 normal and 6
// minimised without focus) as an SW_ value; -1 for any other number.
int ShowCommandFor(int windowStyle);

}  // namespace platform::win32
