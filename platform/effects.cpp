// The order of a handler's effects.
#include "platform/effects.h"

namespace platform {

void CarryOut(const Effects& effects, EffectRunner& runner) {
  if (!effects.any()) return;
  if (effects.end) runner.StopHandlers();
  runner.Flush();
  if (!effects.command.empty()) runner.Shell(effects.command, effects.windowStyle);
  if (effects.end) runner.End();
}

}  // namespace platform
