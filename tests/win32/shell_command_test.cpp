// The end command's launch: the system directory's own shutdown.exe, and nothing else ever.
#include "platform/win32/shell_command.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(ShellCommand, EndCommandRunsTheSystemShutdownMinimised) {
  auto launch = platform::win32::PlanLaunch("shutdown -s -t 00", 2, L"C:\\windows\\system32");
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->application, L"C:\\windows\\system32\\shutdown.exe");
  EXPECT_EQ(launch->commandLine, L"shutdown -s -t 00");
  EXPECT_EQ(launch->showCommand, SW_SHOWMINIMIZED);

  auto root = platform::win32::PlanLaunch("shutdown -s -t 00", 2, L"C:\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->application, L"C:\\shutdown.exe");
}

TEST(ShellCommand, AnythingElseIsNotStarted) {
  struct Case {
    const char* commandLine;
    int windowStyle;
    const wchar_t* systemDirectory;
  };
  const Case cases[] = {
      {"shutdown -s -t 0", 2, L"C:\\windows\\system32"},
      {"shutdown -s -t 00 ", 2, L"C:\\windows\\system32"},
      {"SHUTDOWN -s -t 00", 2, L"C:\\windows\\system32"},
      {"notepad", 2, L"C:\\windows\\system32"},
      {"", 2, L"C:\\windows\\system32"},
      {"shutdown -s -t 00", 5, L"C:\\windows\\system32"},
      {"shutdown -s -t 00", 2, L""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(platform::win32::PlanLaunch(c.commandLine, c.windowStyle, c.systemDirectory))
        << c.commandLine << " style " << c.windowStyle;
  }
}

TEST(ShellCommand, WindowStylesMapToShowCommands) {
  const std::pair<int, int> cases[] = {
      {0, SW_HIDE},
      {1, SW_SHOWNORMAL},
      {2, SW_SHOWMINIMIZED},
      {3, SW_SHOWMAXIMIZED},
      {4, SW_SHOWNOACTIVATE},
      {6, SW_SHOWMINNOACTIVE},
      {5, -1},
      {-1, -1},
      {7, -1},
  };
  for (auto [style, show] : cases) EXPECT_EQ(platform::win32::ShowCommandFor(style), show) << style;
}

}  // namespace
