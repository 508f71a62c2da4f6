// A handler's effects carried out in the one order the end relies on, whatever the backend, and
// what follows from each answer a seat can give to the end command.
#include "platform/effects.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace {

using platform::EndAnswer;
using platform::SessionEnd;
using Kind = EndAnswer::Kind;

struct Ended {};

// Records each step and answers as the script says; End unwinds, as the real one never returns.
class Recorder : public platform::EffectRunner {
 public:
  std::vector<std::string> steps;
  std::deque<EndAnswer> answers;    // one for each run of an end command
  std::deque<SessionEnd> sessions;  // one for each wait for the session's end
  std::string report;
  bool startFails = false;

  void StopHandlers() override { steps.emplace_back("stop"); }
  void Flush() override { steps.emplace_back("flush"); }
  EndAnswer RunEndCommand(platform::PowerOff form) override {
    steps.emplace_back(form == platform::PowerOff::Asked ? "run" : "run forced");
    if (startFails) throw platform::RuntimeError(platform::kErrFileNotFound);
    if (answers.empty()) {
      ADD_FAILURE() << "a run nobody scripted";
      return {Kind::Failed, "unscripted"};
    }
    EndAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  SessionEnd AwaitSessionEnd() override {
    steps.emplace_back("await");
    if (sessions.empty()) {
      ADD_FAILURE() << "a wait nobody scripted";
      return {false, "unscripted"};
    }
    SessionEnd s = sessions.front();
    sessions.pop_front();
    return s;
  }
  void ReportEndFailure(std::string_view message) override {
    steps.emplace_back("report");
    report = message;
  }
  [[noreturn]] void End(int status) override {
    steps.push_back("end " + std::to_string(status));
    throw Ended{};
  }
};

const platform::Effects kLastTick{true, true};
const EndAnswer kBegan{Kind::Began, ""};
const EndAnswer kLocked{Kind::Locked, "locked"};
const EndAnswer kRefused{Kind::Failed, "refused"};
const SessionEnd kSessionEnds{true, ""};
const SessionEnd kSessionHeld{false, "held"};

TEST(CarryOut, TheEndCommandIsWatchedAndForcedOnceWhereThatCanHelp) {
  const std::string run = "run";
  const std::string forced = "run forced";
  struct Case {
    const char* what;
    platform::Effects effects;
    std::vector<EndAnswer> answers;
    std::vector<SessionEnd> sessions;
    std::vector<std::string> steps;
    std::string reasons;  // in the box, when there is one
  } cases[] = {
      {"nothing asked", {}, {}, {}, {}, ""},
      {"an end alone", {false, true}, {}, {}, {"stop", "flush", "end 0"}, ""},
      {"the seat goes down",
       kLastTick,
       {kBegan},
       {kSessionEnds},
       {"stop", "flush", run, "await", "end 0"},
       ""},
      {"refused: forcing would not help",
       kLastTick,
       {kRefused},
       {},
       {"stop", "flush", run, "report", "end 1"},
       "refused"},
      {"a locked machine goes down when forced",
       kLastTick,
       {kLocked, kBegan},
       {kSessionEnds},
       {"stop", "flush", run, forced, "await", "end 0"},
       ""},
      {"another program holds the session: forced, it goes down",
       kLastTick,
       {kBegan, kBegan},
       {kSessionHeld, kSessionEnds},
       {"stop", "flush", run, "await", forced, "await", "end 0"},
       ""},
      {"held, and the forced form is refused",
       kLastTick,
       {kBegan, kRefused},
       {kSessionHeld},
       {"stop", "flush", run, "await", forced, "report", "end 1"},
       "held\nrefused"},
      {"locked, forced, and still the session does not end",
       kLastTick,
       {kLocked, kBegan},
       {kSessionHeld},
       {"stop", "flush", run, forced, "await", "report", "end 1"},
       "locked\nheld"},
      {"forced once only",
       kLastTick,
       {kLocked, kLocked},
       {},
       {"stop", "flush", run, forced, "report", "end 1"},
       "locked\nlocked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    r.answers.assign(c.answers.begin(), c.answers.end());
    r.sessions.assign(c.sessions.begin(), c.sessions.end());
    try {
      platform::CarryOut(c.effects, r);
    } catch (const Ended&) {
      EXPECT_TRUE(c.effects.end || c.effects.powerOff);
    }
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(r.report, c.reasons.empty() ? "" : platform::EndFailureMessage(c.reasons));
    EXPECT_TRUE(r.answers.empty() && r.sessions.empty()) << "every scripted answer is asked for";
  }
}

TEST(CarryOut, TheBoxSaysTheMachineIsStillUpAndWhy) {
  EXPECT_EQ(
      platform::EndFailureMessage("\"shutdown -s -t 00\" ended with status 5: Access is denied."),
      "The computer was not shut down at the end of the period.\n\n"
      "\"shutdown -s -t 00\" ended with status 5: Access is denied.");
}

TEST(CarryOut, ACommandThatFailsToStartIsARunTimeErrorBeforeTheEnd) {
  Recorder r;
  r.startFails = true;
  EXPECT_THROW(platform::CarryOut(kLastTick, r), platform::RuntimeError);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"stop", "flush", "run"}));
}

// However much a command writes, the box quotes a few lines of it: the first and the last, and
// says how many it left out.
TEST(QuotedOutput, AFewLinesOfWhatWasSaidAndNoMore) {
  // "line FROM" to "line TO", each ended by a line break but the last when `ended` is false.
  auto lines = [](int from, int to, bool ended = true) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
    if (!ended) out.pop_back();
    return out;
  };
  const std::string longLine(2 * 1024 * 1024, 'x');
  struct Case {
    const char* what;
    std::string said;
    std::string quoted;
  } cases[] = {
      {"logind's one line", "Failed to power off system via logind: Access denied\n",
       "Failed to power off system via logind: Access denied"},
      {"nothing but blanks", " \r\n\n", ""},
      {"twelve lines as they are", lines(1, 12), lines(1, 12, false)},
      {"10,000 lines: six from each end", lines(1, 10000),
       lines(1, 6) + "[... 9988 lines left out ...]\n" + lines(9995, 10000, false)},
      {"2 MiB in one line", longLine, std::string(platform::kQuotedLineBytes, 'x') + "..."},
      {"cut before a character, not in it",
       std::string(platform::kQuotedLineBytes - 1, 'a') + "\xC3\xA9" + "b",
       std::string(platform::kQuotedLineBytes - 1, 'a') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string quoted = platform::QuotedOutput(c.said);
    EXPECT_EQ(quoted, c.quoted);
    EXPECT_LE(quoted.size(), (platform::kQuotedLines + 1) * (platform::kQuotedLineBytes + 4));
  }
}

}  // namespace
