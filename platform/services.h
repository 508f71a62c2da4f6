// What a handler needs from the platform while it runs; each backend implements it and tests fake
// it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// 0x00BBGGRR; values with the top bit set name a system colour.
using Colour = std::uint32_t;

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

  // Starts the command without waiting for it and returns its task number; a failure to start
  // throws RuntimeError.
  virtual double Shell(std::string_view commandLine, int windowStyle) = 0;

  // Ends the program at once: no close confirmation and no other handler runs afterwards. It never
  // returns to its caller (a fake throws so that the caller's stack unwinds).
  [[noreturn]] virtual void End() = 0;

  // From now on every pixel of the window drawn in exactly this colour is not shown.
  virtual void MakeColourSeeThrough(Colour key) = 0;
};

}  // namespace platform
