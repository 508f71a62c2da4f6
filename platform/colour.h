// Colours as the control table and the handlers give them.
#pragma once

#include <cstdint>

namespace platform {

// The part a colour plays in the desktop's own scheme; each backend takes it from its system.
enum class ColourRole : std::uint8_t {
  Exact,       // not the system's: the red, green and blue below
  Window,      // the background of windows and of fields such as lists
  WindowText,  // the text on that background
  ButtonFace,  // the face of buttons and of dialogs
  ButtonText,  // the text on it
};

struct Colour {
  ColourRole role = ColourRole::Exact;
  std::uint32_t bgr = 0;  // an exact colour as 0x00BBGGRR; 0 for a role

  friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

// An exact colour from its 0x00BBGGRR value, as the table writes it.
constexpr Colour Bgr(std::uint32_t bgr) {
  return {ColourRole::Exact, bgr & 0x00FFFFFFu};
}

constexpr Colour Role(ColourRole role) {
  return {role, 0};
}

constexpr int Red(Colour c) {
  return static_cast<int>(c.bgr & 0xFFu);
}
constexpr int Green(Colour c) {
  return static_cast<int>((c.bgr >> 8) & 0xFFu);
}
constexpr int Blue(Colour c) {
  return static_cast<int>((c.bgr >> 16) & 0xFFu);
}

}  // namespace platform
