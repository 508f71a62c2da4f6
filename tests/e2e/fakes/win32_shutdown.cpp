// Stands in for system32\shutdown.exe in a test prefix: records how it was started, then answers as
// a seat would. The answer is the first word of "shutdown-answer.txt" beside it:
//   refuse   a user without the right to shut down: exit 5, as shutdown.exe says "Access is denied"
//   locked   a locked machine: exit 1271, unless the command line has -f (then as success)
//   other, or no file: success, which ends the session as the real command does; under Wine
//            ExitWindowsEx runs wineboot, which ends this prefix's windows and processes only
//            (all of them, unasked, with -f). Outside Wine it never ends anything.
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

// A file beside this program.
std::wstring Beside(const std::wstring& ownPath, const wchar_t* name) {
  const auto slash = ownPath.find_last_of(L"\\/");
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : ownPath.substr(0, slash + 1);
  return folder + name;
}

// The first word of the answer file, or "success".
std::string Answer(const std::wstring& ownPath) {
  const HANDLE file = CreateFileW(Beside(ownPath, L"shutdown-answer.txt").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "success";
  char text[32] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  std::string word(text, read);
  word = word.substr(0, word.find_first_of(" \t\r\n"));
  return word.empty() ? "success" : word;
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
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
  const std::string answer = Answer(ownPath);
  const std::wstring commandLine = GetCommandLineW();
  const bool forced = commandLine.find(L" -f") != std::wstring::npos;
  std::string record = "cmdline=" + Escaped(ToUtf8(commandLine));
  record += "\texe=" + Escaped(ToUtf8(ownPath));
  record += "\tshow=" + (showGiven ? std::to_string(startup.wShowWindow) : std::string("none"));
  record += "\tqpc=" + std::to_string(counter.QuadPart);
  record += "\tqpf=" + std::to_string(frequency.QuadPart);
  record += "\ttick=" + std::to_string(tick);
  record += "\tfiletime=" + std::to_string(fileTime);
  record += "\tcreated=" + std::to_string(createdTime);
  record += "\tanswer=" + answer;
  record += "\n";

  const HANDLE log = CreateFileW(Beside(ownPath, L"shutdown-calls.log").c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE)
    return 3;  // the harness treats a missing record as "not the fake"
  DWORD written = 0;
  // One write per record, so a reader never sees half a line followed by another call's line.
  const BOOL ok =
      WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(log);
  if (!ok || written != record.size()) return 4;

  if (answer == "refuse") {
    const char said[] = "Access is denied.(5)\r\n";
    DWORD out = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, sizeof said - 1, &out, nullptr);
    return ERROR_ACCESS_DENIED;
  }
  if (answer == "locked" && !forced) return 1271;  // ERROR_MACHINE_LOCKED
  // The real command's shutdown goes on after it has exited; Wine's ExitWindowsEx waits for the
  // session's end, whose answer the real command would not see either: the exit is 0 whatever it.
  if (UnderWine()) ExitWindowsEx(EWX_SHUTDOWN | (forced ? EWX_FORCE : 0), SHTDN_REASON_MAJOR_OTHER);
  return 0;
}
