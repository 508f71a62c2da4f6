// The order of a handler's effects, and what follows the end command's answer.
#include "platform/effects.h"

#include <vector>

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
bool Attempt(EffectRunner& runner, PowerOff form, EndAnswer::Kind& kind, std::string& reasons) {
  const EndAnswer answer = runner.RunEndCommand(form);
  kind = answer.kind;
  if (answer.kind != EndAnswer::Kind::Began) {
    AddReason(reasons, answer.why);
    return false;
  }
  const SessionEnd session = runner.AwaitSessionEnd();
  if (!session.ended) AddReason(reasons, session.why);
  return session.ended;
}

// The end command, then its forced form where the first did not take the machine down. Returns
// only once the session ends; otherwise the operator is told why and the program ends in failure.
void TakeTheMachineDown(EffectRunner& runner) {
  std::string reasons;
  EndAnswer::Kind kind = EndAnswer::Kind::Began;
  if (Attempt(runner, PowerOff::Asked, kind, reasons)) return;
  // A refusal stands: forcing would not change a missing right. A locked machine, or a session
  // whose end another program held back, is what the forced form is for; it is tried once.
  if (kind != EndAnswer::Kind::Failed && Attempt(runner, PowerOff::Forced, kind, reasons)) return;
  runner.ReportEndFailure(EndFailureMessage(reasons));
  runner.End(kExitEndFailed);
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

void CarryOut(const Effects& effects, EffectRunner& runner) {
  if (!effects.any()) return;
  if (effects.end) runner.StopHandlers();
  runner.Flush();
  if (effects.powerOff) TakeTheMachineDown(runner);
  if (effects.end) runner.End(0);
}

}  // namespace platform
