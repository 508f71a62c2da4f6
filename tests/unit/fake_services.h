// Services that record what the handlers asked for; End unwinds instead of ending the test process.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/services.h"

namespace test {

// Thrown by FakeServices::End so that nothing after the end action can run.
struct ProgramEnded {};

struct MsgBoxCall {
  std::string prompt;
  int style;
  std::string title;
};

struct ShellCall {
  std::string commandLine;
  int windowStyle;
};

class FakeServices : public platform::Services {
 public:
  std::deque<int> answers;  // the buttons to press, in order; a Yes/No box with none left fails
  std::vector<MsgBoxCall> boxes;
  std::vector<ShellCall> shells;
  std::vector<std::string> events;  // "shell" and "end" in the order they happened
  std::vector<platform::Colour> seeThrough;
  int ends = 0;

  int MsgBox(std::string_view prompt, int style, std::string_view title) override {
    boxes.push_back({std::string(prompt), style, std::string(title)});
    if (answers.empty()) {
      EXPECT_EQ(style, platform::kMsgBoxExclamation) << "a question box with no answer scripted";
      return platform::kMsgBoxOk;
    }
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  double Shell(std::string_view commandLine, int windowStyle) override {
    shells.push_back({std::string(commandLine), windowStyle});
    events.emplace_back("shell");
    return 1234;
  }
  [[noreturn]] void End() override {
    ++ends;
    events.emplace_back("end");
    throw ProgramEnded{};
  }
  void MakeColourSeeThrough(platform::Colour key) override { seeThrough.push_back(key); }
};

}  // namespace test
