// Colours as the control table and the handlers give them.
#pragma once

#include <cmath>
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

// The role whose colour a scheme makes to be read with `role`'s: a background's text, a text's
// background.
constexpr ColourRole Partner(ColourRole role) {
  switch (role) {
    case ColourRole::Window:
      return ColourRole::WindowText;
    case ColourRole::WindowText:
      return ColourRole::Window;
    case ColourRole::ButtonFace:
      return ColourRole::ButtonText;
    case ColourRole::ButtonText:
      return ColourRole::ButtonFace;
    case ColourRole::Exact:
      break;
  }
  return ColourRole::Exact;
}

// How far apart two exact colours (0x00BBGGRR) are to the eye: the ratio of their relative
// luminances (sRGB), each plus 0.05, from 1 (the same) to 21 (black and white).
inline double ContrastRatio(std::uint32_t a, std::uint32_t b) {
  auto luminance = [](std::uint32_t bgr) {
    auto linear = [](std::uint32_t channel) {
      const double c = static_cast<double>(channel & 0xFFu) / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(bgr) + 0.7152 * linear(bgr >> 8) + 0.0722 * linear(bgr >> 16);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

// The least contrast between a text and its background that reads for everyone.
inline constexpr double kReadableContrast = 4.5;

struct ColourPair {
  Colour fore;
  Colour back;
};

// A control's text and background colours as they are shown. Where the table fixes one of them and
// takes the other from the system's scheme, the fixed one stands while it reads on the system's
// (as on the default scheme, which the table was made for); on a scheme where it would not (a dark
// one, High Contrast), both come from the scheme: the system's role and its partner, which the
// scheme makes to be read together, so the two never meet. `resolve` gives a colour's 0x00BBGGRR
// in the system's scheme.
template <class Resolve>
ColourPair Readable(Colour fore, Colour back, Resolve resolve) {
  const bool foreFixed = fore.role == ColourRole::Exact;
  const bool backFixed = back.role == ColourRole::Exact;
  if (foreFixed == backFixed) return {fore, back};
  if (ContrastRatio(resolve(fore), resolve(back)) >= kReadableContrast) return {fore, back};
  if (foreFixed) return {Role(Partner(back.role)), back};
  return {fore, Role(Partner(fore.role))};
}

}  // namespace platform
