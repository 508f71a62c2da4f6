// A handler's effects carried out in the one order the end relies on, whatever the backend, and
// what follows from each answer a seat can give to the end command.
#include "platform/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace {

using platform::CommandRun;
using platform::EndAnswer;
using platform::SessionEnd;
using Kind = EndAnswer::Kind;

// A run of the command that finished with a status of that meaning, and said `said`.
CommandRun Finished(Kind meaning, const char* said = "", unsigned long status = 1) {
  CommandRun run;
  run.command = "end";
  run.started = run.finished = true;
  // A run that began has status 0 whatever is passed, so the default of 1 applies only to the
  // other meanings.
  run.status = meaning == Kind::Began ? 0 : status;
  run.meaning = meaning;
  run.said = said;
  return run;
}

// Records each step and answers as the script says.
class Recorder : public platform::EndHost, public platform::EndSteps {
 public:
  std::vector<std::string> steps;
  std::deque<CommandRun> runs;      // one for each run of an end command
  std::deque<SessionEnd> sessions;  // one for each wait for the session's end
  std::string report;
  bool forcedForm = true;

  bool HasForcedForm() const override { return forcedForm; }
  void StopHandlers() override { steps.emplace_back("stop"); }
  void Show(bool inFront) override { steps.emplace_back(inFront ? "show in front" : "show"); }
  CommandRun RunEndCommand(platform::PowerOff form, int boundMs) override {
    steps.emplace_back(form == platform::PowerOff::Asked ? "run" : "run forced");
    EXPECT_EQ(boundMs, platform::kEndCommandBoundMs);
    if (runs.empty()) {
      ADD_FAILURE() << "a run nobody scripted";
      return {};
    }
    CommandRun r = runs.front();
    runs.pop_front();
    return r;
  }
  SessionEnd AwaitSessionEnd(int boundMs, bool untilCancelled) override {
    steps.emplace_back(untilCancelled ? "await until cancelled" : "await");
    EXPECT_EQ(boundMs, platform::kSessionBoundMs);
    if (sessions.empty()) {
      ADD_FAILURE() << "a wait nobody scripted";
      return SessionEnd::Unended;
    }
    SessionEnd s = sessions.front();
    sessions.pop_front();
    return s;
  }
  void ShowReport(std::string_view message) override {
    steps.emplace_back("report");
    report = message;
  }
  [[noreturn]] void End(int) override {
    ADD_FAILURE() << "the host ends the program, with the status it is given";
    throw 0;
  }
};

// Power off and end, in that order: what the last tick of a period asks for.
const platform::Effects kLastTick{true, true};
const CommandRun kBegan = Finished(Kind::Began);
const CommandRun kLocked = Finished(Kind::Locked, "locked", 1271);
const CommandRun kRefused = Finished(Kind::Failed, "refused", 5);
// The reasons as the operator reads them, built from the command name, status and words given to
// the runs above; the table joins them when both attempts fail.
const std::string kLockedWhy = "\"end\" ended with status 1271: locked";
const std::string kRefusedWhy = "\"end\" ended with status 5: refused";
const std::string kUnendedWhy = "The session did not end within 30 s of the shutdown's start.";
const std::string kCancelledWhy = "The end of the session was cancelled: a program held it back.";

TEST(CarryOut, TheEndCommandIsWatchedAndForcedOnceWhereThatCanHelp) {
  const std::string run = "run";
  const std::string forced = "run forced";
  const std::string awaitAsked = "await until cancelled";
  const std::string awaitForced = "await";
  // The asked form runs first. If it begins, the session's end is awaited; a cancelled or unended
  // session leads to the forced form. A locked answer goes to the forced form at once, with no
  // wait between. A plain refusal is reported without forcing, and a second failure is final.
  struct Case {
    const char* what;
    platform::Effects effects;
    std::vector<CommandRun> runs;
    std::vector<SessionEnd> sessions;
    std::vector<std::string> steps;
    // Empty when no end was asked for and the program goes on, 0 when it ends as wanted, and 1
    // when the machine is still up and the report has been shown.
    std::optional<int> status;  // the program's end
    // One line for each failed attempt, in the order they happened. Empty also means that no
    // report may appear, as when a locked machine goes down once forced.
    std::string reasons;        // in the box, when there is one
  } cases[] = {
      {"nothing asked", {}, {}, {}, {}, std::nullopt, ""},
      {"an end alone", {false, true}, {}, {}, {"stop", "show"}, 0, ""},
      {"the seat goes down",
       kLastTick,
       {kBegan},
       {SessionEnd::Ended},
       {"stop", "show", run, awaitAsked},
       0,
       ""},
      {"refused: forcing would not help",
       kLastTick,
       {kRefused},
       {},
       {"stop", "show", run, "show in front", "report"},
       1,
       kRefusedWhy},
      {"a locked machine goes down when forced",
       kLastTick,
       {kLocked, kBegan},
       {SessionEnd::Ended},
       {"stop", "show", run, forced, awaitForced},
       0,
       ""},
      {"another program cancels the session's end: forced, it goes down",
       kLastTick,
       {kBegan, kBegan},
       {SessionEnd::Cancelled, SessionEnd::Ended},
       {"stop", "show", run, awaitAsked, forced, awaitForced},
       0,
       ""},
      {"held, and the forced form is refused",
       kLastTick,
       {kBegan, kRefused},
       {SessionEnd::Unended},
       {"stop", "show", run, awaitAsked, forced, "show in front", "report"},
       1,
       kUnendedWhy + "\n" + kRefusedWhy},
      {"locked, forced, and still the session does not end",
       kLastTick,
       {kLocked, kBegan},
       {SessionEnd::Unended},
       {"stop", "show", run, forced, awaitForced, "show in front", "report"},
       1,
       kLockedWhy + "\n" + kUnendedWhy},
      {"cancelled, then forced, and no end within the bound",
       kLastTick,
       {kBegan, kBegan},
       {SessionEnd::Cancelled, SessionEnd::Unended},
       {"stop", "show", run, awaitAsked, forced, awaitForced, "show in front", "report"},
       1,
       kCancelledWhy + "\n" + kUnendedWhy},
      {"forced once only",
       kLastTick,
       {kLocked, kLocked},
       {},
       {"stop", "show", run, forced, "show in front", "report"},
       1,
       kLockedWhy + "\n" + kLockedWhy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    r.runs.assign(c.runs.begin(), c.runs.end());
    r.sessions.assign(c.sessions.begin(), c.sessions.end());
    // The recorder plays both the host and the end steps, hence the same object twice.
    EXPECT_EQ(platform::CarryOut(c.effects, r, r), c.status);
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(r.report, c.reasons.empty() ? "" : platform::EndFailureMessage(c.reasons));
    // A leftover answer would mean that CarryOut gave up earlier than the case expects, even if
    // the status came out right.
    EXPECT_TRUE(r.runs.empty() && r.sessions.empty()) << "every scripted answer is asked for";
  }
}

// Where the forced form is the command asked for (Linux), a session that did not end is reported
// at once: a second run would only be told that a shutdown is under way.
TEST(CarryOut, WithoutAForcedFormTheUnendedSessionIsReportedAtOnce) {
  for (SessionEnd session : {SessionEnd::Unended, SessionEnd::Cancelled}) {
    Recorder r;
    r.forcedForm = false;
    r.runs.push_back(kBegan);
    r.sessions.push_back(session);
    EXPECT_EQ(platform::CarryOut(kLastTick, r, r), platform::kExitFailed);
    EXPECT_EQ(r.steps, (std::vector<std::string>{"stop", "show", "run", "await until cancelled",
                                                 "show in front", "report"}));
    EXPECT_EQ(r.report, platform::EndFailureMessage(platform::SessionReason(session)));
  }
  Recorder r;  // a locked answer, which no Linux seat gives, is reported as it is
  r.forcedForm = false;
  r.runs.push_back(kLocked);
  EXPECT_EQ(platform::CarryOut(kLastTick, r, r), platform::kExitFailed);
  EXPECT_EQ(r.report, platform::EndFailureMessage(kLockedWhy));
}

// The words the operator reads of one run, whatever the backend: the command as written, and what
// it or the system said, quoted.
TEST(AnswerOf, SaysWhatTheCommandAnsweredInTheOperatorsWords) {
  // Takes the run by value, changes the copy and returns it, so a case can be written in one
  // expression from a finished run.
  auto with = [](CommandRun run, auto change) {
    change(run);
    return run;
  };
  // The killed and the unfinished run both start from one that began with status 0, so they show
  // that a signal or a missing finish outweighs that meaning. A silent command gets no colon after
  // its status, and the line break ending the words is dropped. The large status must print as an
  // unsigned number, not as a negative one.
  struct Case {
    const char* what;
    CommandRun run;
    Kind kind;
    std::string why;
  } cases[] = {
      {"began", Finished(Kind::Began, "words nobody reads"), Kind::Began, ""},
      {"refused, with its words",
       Finished(Kind::Failed, "Failed to power off system via logind: Access denied\n"),
       Kind::Failed,
       "\"end\" ended with status 1: Failed to power off system via logind: Access denied"},
      {"locked, silent", Finished(Kind::Locked, "", 1271), Kind::Locked,
       "\"end\" ended with status 1271"},
      {"a status past 31 bits", Finished(Kind::Failed, "", 0xC0000005), Kind::Failed,
       "\"end\" ended with status 3221225477"},
      {"killed", with(Finished(Kind::Began), [](CommandRun& r) { r.signalled = true; }),
       Kind::Failed, "\"end\" was ended by a signal"},
      {"no answer within the bound",
       with(Finished(Kind::Began), [](CommandRun& r) { r.finished = false; }), Kind::Failed,
       "\"end\" did not finish within 30 s."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EndAnswer answer = platform::AnswerOf(c.run);
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.why, c.why);
  }
}

// The table above holds the report against EndFailureMessage itself; this holds the box's words,
// which nothing else of the portable tests reads.
TEST(CarryOut, TheBoxSaysTheMachineIsStillUpAndWhy) {
  EXPECT_EQ(
      platform::EndFailureMessage("\"shutdown -s -t 00\" ended with status 5: Access is denied."),
      "The computer was not shut down at the end of the period.\n\n"
      "\"shutdown -s -t 00\" ended with status 5: Access is denied.");
}

TEST(CarryOut, ACommandThatFailsToStartIsARunTimeErrorBeforeTheEnd) {
  Recorder r;
  // A default run has not started, which is different from one that ran and was refused: it throws
  // where a refusal would be reported.
  r.runs.push_back(CommandRun{});  // not started
  try {
    platform::CarryOut(kLastTick, r, r);
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& err) {
    EXPECT_EQ(platform::RuntimeErrorMessage(err), "Run-time error '53':\n\nFile not found");
  }
  // The handlers were stopped and the window shown before the command was tried, but nothing
  // follows the failed start: no forced run, no report.
  EXPECT_EQ(r.steps, (std::vector<std::string>{"stop", "show", "run"}));
}

// However much a command writes, the box quotes a few lines of it: the first and the last, and
// says how many it left out.
TEST(QuotedOutput, AFewLinesOfWhatWasSaidAndNoMore) {
  // "line FROM" to "line TO", each ended by a line break but the last when `ended` is false.
  auto lines = [](int from, int to, bool ended = true) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
    // The expected quotation has no line break at its end, so the last one is taken off.
    if (!ended) out.pop_back();
    return out;
  };
  // A single line with no break, so limiting the number of lines would not shorten it; only the
  // limit on a line's length does.
  const std::string longLine(2 * 1024 * 1024, 'x');
  // Of 10,000 lines, 1 to 6 and 9995 to 10000 are kept, which leaves 9988 out; twelve lines still
  // fit whole. In the last case the two-byte character starts on the last byte that would fit, so
  // the cut moves back by one and keeps only the letters before it.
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
    // The upper bound for any input: the quoted lines and the one that gives the number left out,
    // each with room for three dots and a line break.
    EXPECT_LE(quoted.size(), (platform::kQuotedLines + 1) * (platform::kQuotedLineBytes + 4));
  }
}

// What no quoted text may hold: a line break but LF, or a character that acts on the text around
// it or hides; the number of its lines, each as long as it may be, if it holds none.
std::string Unsafe(const std::string& quoted) {
  static const char* const kActing[] = {
      "\r",           "\v",           "\f",           "\xC2\x85",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAA", "\xE2\x80\xAB",
      "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6",
      "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xE2\x80\x8E",
      "\xE2\x80\x8F", "\xD8\x9C",     "\xEF\xBB\xBF", "\x1B",
      "\xEF\xB7\x90", "\xEF\xB7\x91", "\xC2\x9B",     "\t"};
  for (const char* acting : kActing) {
    if (quoted.find(acting) != std::string::npos) return "holds " + testing::PrintToString(acting);
  }
  std::size_t lines = 1;
  std::size_t longest = 0;
  std::size_t length = 0;
  for (const char c : quoted) {
    length = c == '\n' ? 0 : length + 1;
    lines += c == '\n';
    longest = std::max(longest, length);
  }
  if (lines > platform::kQuotedLines + 1) return std::to_string(lines) + " lines";
  if (longest > platform::kQuotedLineBytes + 6) return "a line of " + std::to_string(longest);
  return "";
}

// Every line break a box honours is a line; what could act on the box's text is shown as a stand-in
// and never applied, and bytes that are not UTF-8 are shown so too.
TEST(QuotedOutput, EveryLineBreakCountsAndNothingQuotedActsOnTheText) {
  // `count` lines "line N", each ended by `end`.
  auto lines = [](int count, std::string_view end) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += "line " + std::to_string(i) + std::string(end);
    return out;
  };
  const std::string sixAndSix =
      "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n"
      "[... 8 lines left out ...]\n"
      "line 15\nline 16\nline 17\nline 18\nline 19\nline 20";
  const std::string standIn = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* what;
    std::string said;
    std::string quoted;
  } cases[] = {
      {"lone CRs", lines(20, "\r"), sixAndSix},
      {"CR LF is one line break", lines(20, "\r\n"), sixAndSix},
      {"LINE SEPARATOR", lines(20, "\xE2\x80\xA8"), sixAndSix},
      {"PARAGRAPH SEPARATOR", lines(20, "\xE2\x80\xA9"), sixAndSix},
      {"NEL", lines(20, "\xC2\x85"), sixAndSix},
      {"VT", lines(20, "\v"), sixAndSix},
      {"FF", lines(20, "\f"), sixAndSix},
      {"all of them mixed", "a\rb\r\nc\nd\ve\ff\xC2\x85g\xE2\x80\xA8h\xE2\x80\xA9i",
       "a\nb\nc\nd\ne\nf\ng\nh\ni"},
      {"CR CR LF is two", "a\r\r\nb", "a\n\nb"},
      {"a right-to-left override", "\xE2\x80\xAEKO nwodtuhs", standIn + "KO nwodtuhs"},
      {"embeddings, isolates and marks",
       "a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
       "b\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9"
       "c\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
       "a" + standIn + standIn + standIn + standIn + "b" + standIn + standIn + standIn + standIn +
           "c" + standIn + standIn + standIn},
      {"zero-width and byte-order marks",
       "a\xE2\x80\x8B\xEF\xBB\xBF\xC2\xAD"
       "b",
       "a" + standIn + standIn + standIn + "b"},
      {"terminal escapes and C1 controls",
       "\x1B[31mred\x1B[0m \xC2\x9B"
       "1m\x7F",
       standIn + "[31mred" + standIn + "[0m " + standIn + "1m" + standIn},
      {"Qt's frame marks",
       "a\xEF\xB7\x90"
       "b\xEF\xB7\x91"
       "c",
       "a" + standIn + "b" + standIn + "c"},
      {"a tab is a space", "a\tb", "a b"},
      {"bytes that are not UTF-8",
       "\xFF\xC3(\xC0\xAF\xED\xA0\x80"
       "ab\xE2\x80",
       standIn + standIn + "(" + standIn + standIn + standIn + standIn + standIn + "ab" + standIn +
           standIn},
      {"words of other scripts as they are",
       "Gagal mematikan \xC3\xA9t\xC3\xA9 \xD8\xB4\xD9\x83\xD8\xB1\xD8\xA7",
       "Gagal mematikan \xC3\xA9t\xC3\xA9 \xD8\xB4\xD9\x83\xD8\xB1\xD8\xA7"},
      {"stand-ins count in the cut", std::string(40 * 3, '\0'),
       [&standIn] {
         std::string cut;
         for (int i = 0; i < 33; ++i) cut += standIn;
         return cut + "...";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string quoted = platform::QuotedOutput(c.said);
    EXPECT_EQ(quoted, c.quoted);
    EXPECT_EQ(Unsafe(quoted), "");
  }
}

// However much a command writes, what is kept of it while it is read is bounded, and it is quoted
// as all of it would be, in whatever pieces it came.
TEST(KeptOutput, APartKeptIsQuotedAsTheWhole) {
  std::string mixed;
  const char* const kBreaks[] = {"\n", "\r\n", "\r", "\xE2\x80\xA8", "\xC2\x85", "\f"};
  for (int i = 0; i < 40000; ++i) mixed += "line " + std::to_string(i) + kBreaks[i % 6];
  const std::string longLine(3 * platform::kKeptOutputBytes, 'x');
  struct Case {
    const char* what;
    std::string said;
    std::string quoted;  // when it is not as all of it would be quoted
  } cases[] = {
      {"a few lines", "Failed to power off system via logind: Access denied\n", ""},
      {"just the part kept", std::string(2 * platform::kKeptOutputBytes, 'a'), ""},
      {"40,000 lines of every line break", mixed, ""},
      {"three times as much in one line", longLine,
       std::string(platform::kQuotedLineBytes, 'x') + "...\n[... " +
           std::to_string(platform::kKeptOutputBytes) + " bytes left out ...]\n..." +
           std::string(platform::kQuotedLineBytes, 'x') + "..."},
      {"a line before and after the gap", "first\n" + longLine + "\nlast\n",
       "first\n" + std::string(platform::kQuotedLineBytes, 'x') + "...\n[... " +
           std::to_string(longLine.size() + 12 - 2 * platform::kKeptOutputBytes) +
           " bytes left out ...]\n..." + std::string(platform::kQuotedLineBytes, 'x') +
           "...\nlast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{16384}}) {
      SCOPED_TRACE(piece);
      platform::KeptOutput kept;
      for (std::size_t at = 0; at < c.said.size(); at += piece)
        kept.Add(std::string_view(c.said).substr(at, piece));
      CommandRun run;
      kept.Into(run);
      EXPECT_LE(run.said.size(), 2 * platform::kKeptOutputBytes);
      EXPECT_EQ(run.said.size() + run.saidLeftOut, c.said.size());
      EXPECT_EQ(run.said.substr(0, platform::kKeptOutputBytes),
                c.said.substr(0, platform::kKeptOutputBytes));
      EXPECT_TRUE(
          c.said.ends_with(run.said.substr(std::min(run.said.size(), platform::kKeptOutputBytes))));
      const std::string quoted = platform::QuotedOutput(run.said, run.saidLeftOut, run.saidBreaks);
      EXPECT_EQ(quoted, c.quoted.empty() ? platform::QuotedOutput(c.said) : c.quoted);
      EXPECT_EQ(Unsafe(quoted), "");
    }
  }
}

}  // namespace
