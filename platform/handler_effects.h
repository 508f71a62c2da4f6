// The effects a handler asks for that wait until it has returned: all that a handler needs of the
// end, without the end's steps.
#pragma once

namespace platform {

// Effects that reach outside the window. The host carries them out after the handler returns,
// once the window shows what the handler set: so the last clock is on screen before the command
// starts, and nothing of the handler runs after the program's end.
struct Effects {
  bool powerOff = false;  // before the end: take the machine down, and see that it goes
  bool end = false;       // then the program ends: no close confirmation, no other handler runs

  bool any() const { return end || powerOff; }
};

}  // namespace platform
