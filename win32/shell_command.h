// The end command the program starts, in its two forms, and what the command's exit status says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/effects.h"

namespace win32 {

struct Launch {
  std::wstring application;  // full path: never a bare name that a search could resolve elsewhere
  std::wstring commandLine;
  int showCommand;  // an SW_ value
};

// The command line of the end command: "shutdown -s -t 00" as asked, "shutdown -s -f -t 00" forced.
std::string_view EndCommandLine(platform::PowerOff form);

// The launch of the end command in that form: systemDirectory's shutdown.exe, its window minimised
// with the focus (the run time's window style 2). None without a system directory.
std::optional<Launch> PlanLaunch(platform::PowerOff form, std::wstring_view systemDirectory);

// What shutdown.exe's exit status means: 0, or a shutdown already under way (1115) or already
// scheduled (1190), means the session's end follows; 1271 is a locked machine, which only a forced
// shutdown takes down; anything else failed.
platform::EndAnswer::Kind MeaningOf(unsigned long exitCode);

}  // namespace win32
