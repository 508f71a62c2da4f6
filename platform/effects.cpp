// The order of a handler's effects, what follows the end command's answer, and its words.
#include "platform/effects.h"

#include <vector>

#include "platform/runtime.h"

namespace platform {
namespace {

// `line` cut to at most `bytes`, never inside a UTF-8 character, marked where it was cut.
std::string CutLine(std::string_view line, std::size_t bytes) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  if (line.size() <= bytes) return std::string(line);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return std::string(line.substr(0, end)) + "...";
}

void AddReason(std::string& reasons, std::string_view why) {
  if (!reasons.empty()) reasons += '\n';
  reasons += why;
}

// One run of the end command in that form: true once the session ends; otherwise why not is added
// to the reasons, and `kind` says what the command answered.
bool Attempt(EndSteps& steps, PowerOff form, EndAnswer::Kind& kind, std::string& reasons) {
  const EndAnswer answer = AnswerOf(steps.RunEndCommand(form, kEndCommandBoundMs));
  kind = answer.kind;
  if (answer.kind != EndAnswer::Kind::Began) {
    AddReason(reasons, answer.why);
    return false;
  }
  // A cancelled end is worth forcing at once (forcing can only take the machine down more surely);
  // once forced, nothing said counts: the bound decides.
  const SessionEnd session = steps.AwaitSessionEnd(kSessionBoundMs, form == PowerOff::Asked);
  if (session == SessionEnd::Ended) return true;
  AddReason(reasons, SessionReason(session));
  return false;
}

// The end command, then its forced form where the first did not take the machine down. True once
// the session ends; otherwise the operator has been told why.
bool TakeTheMachineDown(EndHost& host, EndSteps& steps) {
  std::string reasons;
  EndAnswer::Kind kind = EndAnswer::Kind::Began;
  if (Attempt(steps, PowerOff::Asked, kind, reasons)) return true;
  // A refusal stands: forcing would not change a missing right. A locked machine, or a session
  // whose end another program held back, is what the forced form is for; it is tried once.
  if (kind != EndAnswer::Kind::Failed && steps.HasForcedForm() &&
      Attempt(steps, PowerOff::Forced, kind, reasons)) {
    return true;
  }
  host.Show(true);
  steps.ShowReport(EndFailureMessage(reasons));
  return false;
}

std::string Seconds(int ms) {
  return std::to_string(ms / 1000) + " s";
}

}  // namespace

std::string EndFailureMessage(std::string_view reasons) {
  std::string text = "The computer was not shut down at the end of the period.\n\n";
  text += reasons;
  return text;
}

std::string QuotedOutput(std::string_view said) {
  while (!said.empty() &&
         (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '\t'))
    said.remove_suffix(1);
  // The lines as views, the first and last few kept; the middle is only counted.
  std::vector<std::string_view> head;
  std::vector<std::string_view> tail;  // a ring of the last ones
  std::size_t lines = 0;
  const std::size_t keepHead = kQuotedLines / 2;
  const std::size_t keepTail = kQuotedLines - keepHead;
  for (std::size_t start = 0; start <= said.size();) {
    std::size_t stop = said.find('\n', start);
    if (stop == std::string_view::npos) stop = said.size();
    const std::string_view line = said.substr(start, stop - start);
    if (head.size() < keepHead) {
      head.push_back(line);
    } else if (tail.size() < keepTail) {
      tail.push_back(line);
    } else {
      tail[(lines - keepHead) % keepTail] = line;
    }
    ++lines;
    start = stop + 1;
    if (stop == said.size()) break;
  }
  std::string out;
  auto add = [&out](std::string_view line) {
    if (!out.empty()) out += '\n';
    out += CutLine(line, kQuotedLineBytes);
  };
  for (std::string_view line : head) add(line);
  if (lines <= kQuotedLines) {
    for (std::string_view line : tail) add(line);
    return out;
  }
  add("[... " + std::to_string(lines - kQuotedLines) + " lines left out ...]");
  const std::size_t first = (lines - keepHead) % keepTail;  // the oldest in the ring
  for (std::size_t i = 0; i < keepTail; ++i) add(tail[(first + i) % keepTail]);
  return out;
}

EndAnswer AnswerOf(const CommandRun& run) {
  if (!run.started) throw RuntimeError(kErrFileNotFound);
  const std::string quoted = "\"" + run.command + "\"";
  if (!run.finished) {
    return {EndAnswer::Kind::Failed,
            quoted + " did not finish within " + Seconds(kEndCommandBoundMs) + "."};
  }
  if (!run.signalled && run.meaning == EndAnswer::Kind::Began) return {};
  std::string why = run.signalled ? quoted + " was ended by a signal"
                                  : quoted + " ended with status " + std::to_string(run.status);
  const std::string said = QuotedOutput(run.said);
  if (!said.empty()) why += ": " + said;
  return {run.signalled ? EndAnswer::Kind::Failed : run.meaning, why};
}

std::string SessionReason(SessionEnd session) {
  switch (session) {
    case SessionEnd::Ended:
      return "";
    case SessionEnd::Cancelled:
      return "The end of the session was cancelled: a program held it back.";
    case SessionEnd::Unended:
      break;
  }
  return "The session did not end within " + Seconds(kSessionBoundMs) + " of the shutdown's start.";
}

std::optional<int> CarryOut(const Effects& effects, EndHost& host, EndSteps& steps) {
  if (!effects.any()) return std::nullopt;
  if (effects.end) host.StopHandlers();
  host.Show(false);
  if (effects.powerOff && !TakeTheMachineDown(host, steps)) return kExitFailed;
  if (effects.end) return 0;
  return std::nullopt;
}

}  // namespace platform
