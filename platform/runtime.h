// The forms run time's text and number operations that the handlers use, exactly as it has them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A run-time error: raised inside a handler, reported by the backend, and the program then ends.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int number() const noexcept { return number_; }

 private:
  int number_;
};

// The numbers the handlers can meet.
inline constexpr int kErrOverflow = 6;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrInvalidCall = 5;

// The leading decimal number of a text as a double: leading blanks are skipped, blanks inside the
// number are ignored, parsing stops at the first character that cannot continue it: "" gives 0.
double Val(std::string_view text);

// To a 16-bit signed integer, rounding half to even; outside -32768..32767, or NaN, overflows.
std::int16_t CInt(double value);

// Formats a number with a picture such as "00:" or "00": as many digits as the picture has leading
// zeros, at least, zero-padded, then the picture's remaining characters as they stand. Fractions
// round half away from zero, as the run time's formatter does.
std::string Format(double value, std::string_view picture);

// The rightmost n characters (the whole text when it is shorter).
std::string Right(std::string_view text, std::size_t n);

// The one-character text with the given code (0..255).
std::string Chr(int code);

}  // namespace platform

namespace platform {

// The text a backend shows when a handler raised err, e.g. "Run-time error '6':" and "Overflow".
std::string RuntimeErrorMessage(const RuntimeError& err);

}  // namespace platform
