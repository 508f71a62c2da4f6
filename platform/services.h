// What a handler needs from the platform while it runs. Each backend implements the services; tests
// fake them.
#pragma once

#include <string_view>

#include "platform/colour.h"

namespace platform {

inline constexpr int kMsgBoxYesNo = 4;
inline constexpr int kMsgBoxExclamation = 48;
inline constexpr int kMsgBoxOk = 1;
inline constexpr int kMsgBoxYes = 6;
inline constexpr int kMsgBoxNo = 7;

inline constexpr int kShellMinimizedFocus = 2;

class Services {
 public:
  virtual ~Services() = default;

  // Modal; returns the button pressed (kMsgBoxYes for Yes).
  virtual int MsgBox(std::string_view prompt, int style, std::string_view title) = 0;

  // From now on every pixel of the window drawn in exactly this colour is not shown.
  virtual void MakeColourSeeThrough(Colour key) = 0;
};

}  // namespace platform
