// A handler's effects carried out in the one order the end relies on, whatever the backend.
#include "platform/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace {

struct Ended {};

// Records each step; End unwinds, as the real one never returns.
class Recorder : public platform::EffectRunner {
 public:
  std::vector<std::string> steps;
  bool shellFails = false;

  void StopHandlers() override { steps.emplace_back("stop"); }
  void Flush() override { steps.emplace_back("flush"); }
  void Shell(std::string_view commandLine, int windowStyle) override {
    steps.push_back("shell " + std::string(commandLine) + " " + std::to_string(windowStyle));
    if (shellFails) throw platform::RuntimeError(platform::kErrFileNotFound, "File not found");
  }
  [[noreturn]] void End() override {
    steps.emplace_back("end");
    throw Ended{};
  }
};

TEST(CarryOut, StepsInOrder) {
  struct Case {
    const char* what;
    platform::Effects effects;
    std::vector<std::string> steps;
  } cases[] = {
      {"nothing asked", {}, {}},
      {"the last tick",
       {"shutdown -s -t 00", 2, true},
       {"stop", "flush", "shell shutdown -s -t 00 2", "end"}},
      {"an end alone", {"", 0, true}, {"stop", "flush", "end"}},
      {"a command alone", {"shutdown -s -t 00", 2, false}, {"flush", "shell shutdown -s -t 00 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    try {
      platform::CarryOut(c.effects, r);
    } catch (const Ended&) {
      EXPECT_TRUE(c.effects.end);
    }
    EXPECT_EQ(r.steps, c.steps);
  }
}

TEST(CarryOut, ACommandThatFailsToStartIsARunTimeErrorBeforeTheEnd) {
  Recorder r;
  r.shellFails = true;
  EXPECT_THROW(platform::CarryOut({"shutdown -s -t 00", 2, true}, r), platform::RuntimeError);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"stop", "flush", "shell shutdown -s -t 00 2"}));
}

}  // namespace
