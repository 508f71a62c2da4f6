// The end command's launch: the system directory's own shutdown.exe, and nothing else ever; and
// what its exit status means for the end.
#include "win32/shell_command.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "win32/services.h"

namespace {

TEST(ShellCommand, BothFormsRunTheSystemShutdownMinimised) {
  using platform::PowerOff;
  const struct {
    PowerOff form;
    const wchar_t* commandLine;
  } cases[] = {{PowerOff::Asked, L"shutdown -s -t 00"},
               {PowerOff::Forced, L"shutdown -s -f -t 00"}};
  for (const auto& c : cases) {
    auto launch = win32::PlanLaunch(c.form, L"C:\\windows\\system32");
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->application, L"C:\\windows\\system32\\shutdown.exe");
    EXPECT_EQ(launch->commandLine, c.commandLine);
    EXPECT_EQ(launch->showCommand, SW_SHOWMINIMIZED);
    EXPECT_EQ(
        std::wstring(win32::EndCommandLine(c.form).begin(), win32::EndCommandLine(c.form).end()),
        c.commandLine);
  }
  auto root = win32::PlanLaunch(PowerOff::Asked, L"C:\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->application, L"C:\\shutdown.exe");
  EXPECT_FALSE(win32::PlanLaunch(PowerOff::Asked, L"")) << "never a bare name";
}

TEST(ShellCommand, TheExitStatusSaysWhatTheEndDoesNext) {
  using Kind = platform::EndAnswer::Kind;
  struct Case {
    unsigned long status;
    Kind kind;
  } cases[] = {
      {0, Kind::Began},     {1115, Kind::Began},  // a shutdown already under way
      {1190, Kind::Began},                        // one already scheduled
      {1271, Kind::Locked}, {5, Kind::Failed},   {1, Kind::Failed}, {0xC0000005, Kind::Failed},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::MeaningOf(c.status), c.kind) << c.status;
}

// The operator reads the command and the system's words for its status, on one line.
TEST(ShellCommand, TheSystemNamesTheRefusal) {
  platform::CommandRun run;
  run.command = "shutdown -s -t 00";
  run.started = run.finished = true;
  run.status = 5;
  run.meaning = win32::MeaningOf(run.status);
  run.said = win32::SystemMessage(run.status);
  const platform::EndAnswer answer = platform::AnswerOf(run);
  EXPECT_EQ(answer.kind, platform::EndAnswer::Kind::Failed);
  // Windows says "Access is denied.", Wine "Access denied.": the words are the system's own.
  EXPECT_EQ(answer.why.rfind("\"shutdown -s -t 00\" ended with status 5: ", 0), 0u) << answer.why;
  EXPECT_NE(answer.why.find("denied."), std::string::npos) << answer.why;
  EXPECT_EQ(answer.why.find_first_of("\r\n"), std::string::npos) << "no line break in the reason";
  EXPECT_EQ(answer.why.back(), '.');
  EXPECT_EQ(win32::SystemMessage(0x7FFFFFFF), "") << "a number without a text";
}

}  // namespace
