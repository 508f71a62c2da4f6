// The forms run time's conversions, kept exact because the caption and the countdown depend on them.
#include "platform/runtime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the characters of a number from text, dropping the blanks the run time ignores inside one.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}
  char Peek() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Next() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

double ParseRadix(NumberReader& in, int radix) {
  double value = 0;
  for (;;) {
    char c = in.Peek();
    int digit = -1;
    if (IsDigit(c)) digit = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= radix) break;
    value = value * radix + digit;
    in.Next();
  }
  return value;
}

}  // namespace

double Val(std::string_view text) {
  NumberReader in(text);
  if (in.Peek() == '&') {
    in.Next();
    char c = in.Peek();
    if (c == 'h' || c == 'H') {
      in.Next();
      return ParseRadix(in, 16);
    }
    if (c == 'o' || c == 'O') {
      in.Next();
      return ParseRadix(in, 8);
    }
    return 0;
  }
  std::string number;
  if (in.Peek() == '-' || in.Peek() == '+') {
    number += in.Peek();
    in.Next();
  }
  bool digits = false;
  while (IsDigit(in.Peek())) {
    number += in.Peek();
    in.Next();
    digits = true;
  }
  if (in.Peek() == '.') {
    number += '.';
    in.Next();
    while (IsDigit(in.Peek())) {
      number += in.Peek();
      in.Next();
      digits = true;
    }
  }
  if (!digits) return 0;
  char e = in.Peek();
  if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
    std::string exponent = "e";
    in.Next();
    if (in.Peek() == '-' || in.Peek() == '+') {
      exponent += in.Peek();
      in.Next();
    }
    bool expDigits = false;
    while (IsDigit(in.Peek())) {
      exponent += in.Peek();
      in.Next();
      expDigits = true;
    }
    if (expDigits) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

std::int16_t CInt(double value) {
  if (!(value >= -32768.5 && value <= 32767.5)) throw RuntimeError(kErrOverflow, "Overflow");
  double rounded = std::nearbyint(value);  // the default rounding mode is half to even
  if (rounded < -32768.0 || rounded > 32767.0) throw RuntimeError(kErrOverflow, "Overflow");
  return static_cast<std::int16_t>(rounded);
}

std::string Format(double value, std::string_view picture) {
  std::size_t zeros = 0;
  while (zeros < picture.size() && picture[zeros] == '0') ++zeros;
  double rounded = std::round(value);
  bool negative = rounded < 0;
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(rounded));
  std::string digits = buffer;
  if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), '0');
  std::string out = negative ? "-" + digits : digits;
  out.append(picture.substr(zeros));
  return out;
}

std::string Right(std::string_view text, std::size_t n) {
  return std::string(text.size() <= n ? text : text.substr(text.size() - n));
}

std::string Chr(int code) {
  if (code < 0 || code > 255) throw RuntimeError(kErrInvalidCall, "Invalid procedure call or argument");
  return std::string(1, static_cast<char>(code));
}

}  // namespace platform

namespace platform {

std::string RuntimeErrorMessage(const RuntimeError& err) {
  return "Run-time error '" + std::to_string(err.number()) + "':\n\n" + err.what();
}

}  // namespace platform
