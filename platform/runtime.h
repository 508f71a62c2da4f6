// The forms run time's text and number operations that the handlers use, exactly as it has them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace platform {

// A run-time error's number and the text the run time reports it with.
struct ErrorKind {
  int number;
  const char* text;
};

// The errors the program can meet: in the handlers' conversions, in starting the end command, and
// in the C++ library's containers.
inline constexpr ErrorKind kErrInvalidCall{5, "Invalid procedure call or argument"};
inline constexpr ErrorKind kErrOverflow{6, "Overflow"};
inline constexpr ErrorKind kErrOutOfMemory{7, "Out of memory"};
inline constexpr ErrorKind kErrSubscriptOutOfRange{9, "Subscript out of range"};
inline constexpr ErrorKind kErrInternal{51, "Internal error"};
inline constexpr ErrorKind kErrFileNotFound{53, "File not found"};

// A run-time error: raised inside a handler (or the end it asked for), shown by the host in a box,
// and the program then ends.
// Not a std::runtime_error: that class keeps its text in the library's copy-on-write string, whose
// code and what it draws in would add some 80 KiB to the Windows program.
class RuntimeError : public std::exception {
 public:
  explicit RuntimeError(const ErrorKind& kind) noexcept : kind_(kind) {}
  int number() const noexcept { return kind_.number; }
  const char* what() const noexcept override { return kind_.text; }

 private:
  ErrorKind kind_;
};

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

// The text a backend shows when a handler raised err, e.g. "Run-time error '6':" and "Overflow".
std::string RuntimeErrorMessage(const RuntimeError& err);

}  // namespace platform
