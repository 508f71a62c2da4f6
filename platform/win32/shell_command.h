// The end command the program may start, in its two forms, the run time's window styles as
// ShowWindow values, and what the command's exit status says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/effects.h"

namespace platform::win32 {

struct Launch {
  std::wstring application;  // full path: never a bare name that a search could resolve elsewhere
  std::wstring commandLine;
  int showCommand;  // an SW_ value
};

// The launch for the end command or its forced form, run as systemDirectory's shutdown.exe. Nothing
// else is started: any other command line, or an unknown window style, gives no launch.
std::optional<Launch> PlanLaunch(std::string_view commandLine, int windowStyle,
                                 std::wstring_view systemDirectory);

// The run time's window style as an SW_ value: 2 (minimised, with the focus) is the only one the
// program uses; -1 for any other number.
int ShowCommandFor(int windowStyle);

// shutdown.exe's exit status for a command line: 0, or a shutdown already under way (1115) or
// already scheduled (1190), means the session's end follows; 1271 is a locked machine, which only a
// forced shutdown takes down; anything else failed. `systemMessage` is the system's text for the
// status, which the operator reads in the answer's reason.
EndAnswer AnswerFor(std::string_view commandLine, unsigned long exitCode,
                    std::string_view systemMessage);

}  // namespace platform::win32
