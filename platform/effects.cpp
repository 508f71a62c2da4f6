// The order of a handler's effects, and what follows the end command's answer.
#include "platform/effects.h"

namespace platform {
namespace {

void AddReason(std::string& reasons, std::string_view why) {
  if (!reasons.empty()) reasons += '\n';
  reasons += why;
}

// The end command, then its forced form where the first did not take the machine down. Returns
// only once the session ends; otherwise the operator is told why and the program ends in failure.
void TakeTheMachineDown(EffectRunner& runner) {
  std::string reasons;
  EndAnswer answer = runner.RunEndCommand(PowerOff::Asked);
  if (answer.kind == EndAnswer::Kind::Began) {
    SessionEnd session = runner.AwaitSessionEnd();
    if (session.ended) return;
    AddReason(reasons, session.why);
  } else {
    AddReason(reasons, answer.why);
  }
  // A refusal stands: forcing would not change a missing right. A locked machine, or a session
  // whose end another program held back, is what the forced form is for; it is tried once.
  if (answer.kind != EndAnswer::Kind::Failed) {
    answer = runner.RunEndCommand(PowerOff::Forced);
    if (answer.kind == EndAnswer::Kind::Began) {
      SessionEnd session = runner.AwaitSessionEnd();
      if (session.ended) return;
      AddReason(reasons, session.why);
    } else {
      AddReason(reasons, answer.why);
    }
  }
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
