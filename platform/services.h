// What a handler needs from the platform while it runs, and the effects it asks for that wait until
// it has returned. Each backend implements the services; tests fake them.
#pragma once

#include <string>
#include <string_view>

#include "platform/colour.h"

namespace platform {

inline constexpr int kMsgBoxYesNo = 4;
inline constexpr int kMsgBoxExclamation = 48;
inline constexpr int kMsgBoxOk = 1;
inline constexpr int kMsgBoxYes = 6;
inline constexpr int kMsgBoxNo = 7;

inline constexpr int kShellMinimizedFocus = 2;

// Effects that reach outside the window. The backend carries them out after the handler returns,
// once the window shows what the handler set: so the last clock is on screen before the command
// starts, and nothing of the handler runs after the program's end.
struct Effects {
  std::string command;  // started through the shell, without waiting for it, unless empty
  int windowStyle = 0;  // the shell's window style for it
  bool end = false;     // then the program ends: no close confirmation, no other handler runs

  bool any() const { return end || !command.empty(); }
};

class Services {
 public:
  virtual ~Services() = default;

  // Modal; returns the button pressed (kMsgBoxYes for Yes).
  virtual int MsgBox(std::string_view prompt, int style, std::string_view title) = 0;

  // From now on every pixel of the window drawn in exactly this colour is not shown.
  virtual void MakeColourSeeThrough(Colour key) = 0;
};

}  // namespace platform
