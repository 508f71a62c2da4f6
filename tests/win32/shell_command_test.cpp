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
    auto launch = platform::win32::PlanLaunch(c.form, L"C:\\windows\\system32");
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->application, L"C:\\windows\\system32\\shutdown.exe");
    EXPECT_EQ(launch->commandLine, c.commandLine);
    EXPECT_EQ(launch->showCommand, SW_SHOWMINIMIZED);
    EXPECT_EQ(std::wstring(platform::win32::EndCommandLine(c.form).begin(),
                           platform::win32::EndCommandLine(c.form).end()),
              c.commandLine);
  }
  auto root = platform::win32::PlanLaunch(PowerOff::Asked, L"C:\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->application, L"C:\\shutdown.exe");
  EXPECT_FALSE(platform::win32::PlanLaunch(PowerOff::Asked, L"")) << "never a bare name";
}

TEST(ShellCommand, TheExitStatusSaysWhatTheEndDoesNext) {
  using Kind = platform::EndAnswer::Kind;
  struct Case {
    unsigned long status;
    Kind kind;
    const char* why;
  } cases[] = {
      {0, Kind::Began, ""},
      {1115, Kind::Began, ""},  // a shutdown already under way
      {1190, Kind::Began, ""},  // one already scheduled
      {1271, Kind::Locked, "\"shutdown -s -t 00\" ended with status 1271: the system's words"},
      {5, Kind::Failed, "\"shutdown -s -t 00\" ended with status 5: the system's words"},
      {1, Kind::Failed, "\"shutdown -s -t 00\" ended with status 1: the system's words"},
      {0xC0000005, Kind::Failed,
       "\"shutdown -s -t 00\" ended with status 3221225477: the system's words"},
  };
  for (const Case& c : cases) {
    const platform::EndAnswer answer =
        platform::win32::AnswerFor("shutdown -s -t 00", c.status, "the system's words");
    EXPECT_EQ(answer.kind, c.kind) << c.status;
    EXPECT_EQ(answer.why, c.why) << c.status;
  }
  EXPECT_EQ(platform::win32::AnswerFor("shutdown -s -f -t 00", 5, "").why,
            "\"shutdown -s -f -t 00\" ended with status 5");
}

TEST(ShellCommand, TheSystemNamesTheRefusalOnOneLine) {
  // Windows says "Access is denied.", Wine "Access denied.": the words are the system's own.
  const std::string refused = platform::win32::SystemMessage(5);
  EXPECT_NE(refused.find("denied."), std::string::npos) << refused;
  EXPECT_EQ(refused.find_first_of("\r\n"), std::string::npos) << "no line break in the reason";
  EXPECT_EQ(refused.back(), '.');
  EXPECT_EQ(platform::win32::SystemMessage(0x7FFFFFFF), "") << "a number without a text";
}

}  // namespace
