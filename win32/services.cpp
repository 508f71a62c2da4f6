// Message boxes owned by the window, the end command as the system's own shutdown.exe, the box
// that reports a failure, and the three user32 calls that make the key colour see-through.
#include "win32/services.h"

#include <optional>
#include <string>

#include "win32/appearance.h"
#include "win32/shell_command.h"
#include "win32/text.h"

namespace win32 {

bool Services::Confirm(std::string_view prompt, std::string_view title) {
  // The widened strings are temporaries that live until the call returns, so their pointers hold
  // while the box is open. A box that could not be shown returns 0, which counts as a No.
  return messageBox_(window_.Handle(), Widen(prompt).c_str(), Widen(title).c_str(), MB_YESNO) ==
         IDYES;
}

void Services::Warn(std::string_view prompt, std::string_view title) {
  messageBox_(window_.Handle(), Widen(prompt).c_str(), Widen(title).c_str(),
              MB_OK | MB_ICONEXCLAMATION);
}

// FormatMessageW returns 0 when the system has no text for the code or it does not fit the 512
// characters; the conversion of zero characters then gives size 0, and the result is empty.
std::string SystemMessage(unsigned long code) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, 512, nullptr);
  // This first call only measures. With the length n given explicitly, no terminating null is
  // counted or written into the string.
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  return out;
}

HANDLE Services::StartEndCommand(platform::PowerOff form) {
  wchar_t systemDirectory[MAX_PATH];
  UINT n = GetSystemDirectoryW(systemDirectory, MAX_PATH);
  // A return of MAX_PATH or more is the size needed, not a path written. Zero makes the view
  // empty, so PlanLaunch gives no launch.
  if (n == 0 || n >= MAX_PATH) n = 0;
  std::optional<Launch> launch = PlanLaunch(form, std::wstring_view(systemDirectory, n));
  if (!launch) return nullptr;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(launch->showCommand);
  PROCESS_INFORMATION process{};
  std::wstring writableCommandLine = launch->commandLine;  // CreateProcessW may write into it
  if (!CreateProcessW(launch->application.c_str(), writableCommandLine.data(), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return nullptr;
  }
  // Only the process handle goes to the caller; closing the thread's handle does not end the
  // thread.
  CloseHandle(process.hThread);
  return process.hProcess;
}

void Services::ShowReport(std::string_view message) {
  messageBox_(window_.Handle(), Widen(message).c_str(), Widen(platform::kReportTitle).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

static_assert(GWL_EXSTYLE == -20 && WS_EX_LAYERED == 0x80000 && LWA_COLORKEY == 1);

void Services::MakeColourSeeThrough(platform::Colour key) {
  const LONG style = layered_.getWindowLong(window_.Handle(), GWL_EXSTYLE);
  // The window must be layered before the next call, which fails otherwise; the OR keeps its other
  // extended styles.
  layered_.setWindowLong(window_.Handle(), GWL_EXSTYLE, style | WS_EX_LAYERED);
  layered_.setLayeredWindowAttributes(window_.Handle(), Resolve(key), 0, LWA_COLORKEY);
}

}  // namespace win32
