// Message boxes owned by the window, the end command as the system's own shutdown.exe, the
// program's end, and the three user32 calls that make the key colour see-through.
#include "platform/win32/services.h"

#include <optional>
#include <string>

#include "platform/runtime.h"
#include "platform/win32/shell_command.h"
#include "platform/win32/text.h"

namespace platform::win32 {

int Services::MsgBox(std::string_view prompt, int style, std::string_view title) {
  // The run time's style numbers and answers are the system's own MB_ and ID values.
  return MessageBoxW(window_.Handle(), Widen(prompt).c_str(), Widen(title).c_str(),
                     static_cast<UINT>(style));
}

void Services::Shell(std::string_view commandLine, int windowStyle) {
  wchar_t systemDirectory[MAX_PATH];
  UINT n = GetSystemDirectoryW(systemDirectory, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) n = 0;
  std::optional<Launch> launch =
      PlanLaunch(commandLine, windowStyle, std::wstring_view(systemDirectory, n));
  if (!launch) throw RuntimeError(kErrFileNotFound, "File not found");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(launch->showCommand);
  PROCESS_INFORMATION process{};
  std::wstring writableCommandLine = launch->commandLine;  // CreateProcessW may write into it
  if (!CreateProcessW(launch->application.c_str(), writableCommandLine.data(), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &startup, &process)) {
    throw RuntimeError(kErrFileNotFound, "File not found");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void Services::End() {
  ExitProcess(0);
}

static_assert(GWL_EXSTYLE == -20 && WS_EX_LAYERED == 0x80000 && LWA_COLORKEY == 1);

void Services::MakeColourSeeThrough(Colour key) {
  const LONG style = GetWindowLongA(window_.Handle(), GWL_EXSTYLE);
  SetWindowLongA(window_.Handle(), GWL_EXSTYLE, style | WS_EX_LAYERED);
  SetLayeredWindowAttributes(window_.Handle(), key, 0, LWA_COLORKEY);
}

}  // namespace platform::win32
