// Services that record what the handlers asked for, and a backend's side of the effects that
// records them as the platform carries them out.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/effects.h"
#include "platform/services.h"

namespace test {

struct BoxCall {
  std::string prompt;
  bool question;  // a Yes/No confirmation, else a warning with OK
  std::string title;
};

// Thrown by FakeServices::End, which must not return: the caller's stack unwinds instead.
struct ProgramEnded {};

class FakeServices : public platform::Services,
                     public platform::EndHost,
                     public platform::EndSteps {
 public:
  std::deque<bool> answers;  // Yes (true) or No for each question, in order; none left fails
  std::vector<BoxCall> boxes;
  std::vector<platform::PowerOff> shells;  // each run of the end command
  std::vector<std::string> events;         // "shell" and "end" in the order they were carried out
  std::vector<platform::Colour> seeThrough;
  int ends = 0;
  // Runs while the next box is open, as a box's modal loop delivers what comes meanwhile.
  std::function<void()> whileOpen;

  bool Confirm(std::string_view prompt, std::string_view title) override {
    boxes.push_back({std::string(prompt), true, std::string(title)});
    if (whileOpen) std::exchange(whileOpen, nullptr)();
    if (answers.empty()) {
      ADD_FAILURE() << "a question with no answer scripted";
      return false;
    }
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  void Warn(std::string_view prompt, std::string_view title) override {
    boxes.push_back({std::string(prompt), false, std::string(title)});
    if (whileOpen) std::exchange(whileOpen, nullptr)();
  }

  void MakeColourSeeThrough(platform::Colour key) override { seeThrough.push_back(key); }

  // A seat that goes down: the command's shutdown begins and the session ends.
  void StopHandlers() override {}
  void Show(bool) override {}
  platform::CommandRun RunEndCommand(platform::PowerOff form, int) override {
    shells.push_back(form);
    events.emplace_back("shell");
    platform::CommandRun run;
    run.command = "shutdown";
    run.started = run.finished = true;
    run.meaning = platform::EndAnswer::Kind::Began;
    return run;
  }
  platform::SessionEnd AwaitSessionEnd(int, bool) override { return platform::SessionEnd::Ended; }
  void ShowReport(std::string_view message) override {
    ADD_FAILURE() << "no failure report expected: " << message;
  }
  [[noreturn]] void End(int status) override {
    ++ends;
    EXPECT_EQ(status, 0);
    events.emplace_back("end");
    throw ProgramEnded{};
  }
};

}  // namespace test
