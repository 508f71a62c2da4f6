// Services that record what the handlers asked for, and the effects carried out as a backend would.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/effects.h"
#include "platform/services.h"

namespace test {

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
  std::vector<std::string> events;  // "shell" and "end" in the order they were carried out
  std::vector<platform::Colour> seeThrough;
  int ends = 0;

  // Carries out a handler's effects in a backend's order: the command, then the end. Returns
  // whether the program ended.
  bool Carry(const platform::Effects& effects) {
    if (!effects.command.empty()) {
      shells.push_back({effects.command, effects.windowStyle});
      events.emplace_back("shell");
    }
    if (!effects.end) return false;
    ++ends;
    events.emplace_back("end");
    return true;
  }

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
  void MakeColourSeeThrough(platform::Colour key) override { seeThrough.push_back(key); }
};

}  // namespace test
