// Stands in for system32\shutdown.exe in a test prefix: records how it was started, then exits 0.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetSystemTimePreciseAsFileTime
#endif
#include <windows.h>

#include <string>

#include "log_escape.h"

namespace {

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::string::size_type>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

// The harness may name the log (a Windows path); otherwise it lies beside this program.
std::wstring LogPath(const std::wstring& ownPath) {
  std::wstring fromEnvironment(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(L"WAKTORIA_FAKE_SHUTDOWN_LOG", fromEnvironment.data(),
                              static_cast<DWORD>(fromEnvironment.size()));
  if (length > 0 && length < fromEnvironment.size()) {
    fromEnvironment.resize(length);
    return fromEnvironment;
  }
  const auto slash = ownPath.find_last_of(L"\\/");
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : ownPath.substr(0, slash + 1);
  return folder + L"shutdown-calls.log";
}

}  // namespace

int main() {
  // Clocks first, so the stamp is as close to the start as possible.
  LARGE_INTEGER counter{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  const ULONGLONG tick = GetTickCount64();
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const ULONGLONG fileTime = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // When the parent asked for this process (on the same clock as fileTime): the start-up cost of a
  // new process then need not count as lateness of the caller.
  FILETIME created{}, exited{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const ULONGLONG createdTime =
      (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const bool showGiven = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;

  const std::wstring ownPath = OwnPath();
  std::string record = "cmdline=" + Escaped(ToUtf8(GetCommandLineW()));
  record += "\texe=" + Escaped(ToUtf8(ownPath));
  record += "\tshow=" + (showGiven ? std::to_string(startup.wShowWindow) : std::string("none"));
  record += "\tqpc=" + std::to_string(counter.QuadPart);
  record += "\tqpf=" + std::to_string(frequency.QuadPart);
  record += "\ttick=" + std::to_string(tick);
  record += "\tfiletime=" + std::to_string(fileTime);
  record += "\tcreated=" + std::to_string(createdTime);
  record += "\n";

  const HANDLE log =
      CreateFileW(LogPath(ownPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE)
    return 3;  // the harness treats a missing record as "not the fake"
  DWORD written = 0;
  // One write per record, so a reader never sees half a line followed by another call's line.
  const BOOL ok =
      WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(log);
  return ok && written == record.size() ? 0 : 4;
}
