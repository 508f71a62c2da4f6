// The order of a handler's effects, and what follows the end command's answer.
#include "platform/effects.h"

namespace platform {
namespace {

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

void CarryOut(const Effects& effects, EffectRunner& runner) {
  if (!effects.any()) return;
  if (effects.end) runner.StopHandlers();
  runner.Flush();
  if (effects.powerOff) TakeTheMachineDown(runner);
  if (effects.end) runner.End(0);
}

}  // namespace platform
