// The forms run time's conversions, kept exact: the caption and the countdown depend on them.
#include "platform/runtime.h"

#include <cmath>
#include <cstdint>

namespace platform {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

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
    if (IsDigit(c))
      digit = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0 || digit >= radix) break;
    value = value * radix + digit;
    in.Next();
  }
  return value;
}

// Decimal digits as an integer and a power of ten. Values of up to 19 significant digits with small
// exponents, all the lists can hold, convert exactly; the C library's converter would also do, but
// it would more than double the size of the Windows program.
struct Decimal {
  std::uint64_t mantissa = 0;
  long exponent = 0;
  void AddDigit(char c, bool fraction) {
    if (mantissa < 1000000000000000000ULL) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (fraction) --exponent;
    } else if (!fraction) {
      ++exponent;  // digits past the 19th only scale the value
    }
  }
  double Value() const {
    if (mantissa == 0) return 0;
    double value = static_cast<double>(mantissa);
    // Exact powers of ten up to 1e22 keep a single rounding when the mantissa is exact.
    long e = exponent;
    while (e > 22) {
      value *= 1e22;
      e -= 22;
    }
    while (e < -22) {
      value /= 1e22;
      e += 22;
    }
    double scale = 1;
    for (long i = 0; i < (e < 0 ? -e : e); ++i) scale *= 10;
    return e < 0 ? value / scale : value * scale;
  }
};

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
  bool negative = false;
  if (in.Peek() == '-' || in.Peek() == '+') {
    negative = in.Peek() == '-';
    in.Next();
  }
  Decimal d;
  bool digits = false;
  while (IsDigit(in.Peek())) {
    d.AddDigit(in.Peek(), false);
    in.Next();
    digits = true;
  }
  if (in.Peek() == '.') {
    in.Next();
    while (IsDigit(in.Peek())) {
      d.AddDigit(in.Peek(), true);
      in.Next();
      digits = true;
    }
  }
  if (!digits) return 0;
  char e = in.Peek();
  if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
    in.Next();
    bool negativeExponent = false;
    if (in.Peek() == '-' || in.Peek() == '+') {
      negativeExponent = in.Peek() == '-';
      in.Next();
    }
    long exponent = 0;
    while (IsDigit(in.Peek())) {
      if (exponent < 100000) exponent = exponent * 10 + (in.Peek() - '0');
      in.Next();
    }
    d.exponent += negativeExponent ? -exponent : exponent;
  }
  double value = d.Value();
  return negative ? -value : value;
}

std::int16_t CInt(double value) {
  if (!(value >= -32768.5 && value <= 32767.5)) throw RuntimeError(kErrOverflow);
  // Half to even in whole numbers, not the maths library's: a tick needs nothing else of it, and
  // its first call would bring in pages of its code. A double's fraction is exact to take away.
  const int whole = static_cast<int>(value);  // toward zero
  const double rest = value - whole;
  const bool odd = whole % 2 != 0;
  int rounded = whole;
  if (rest > 0.5 || (rest == 0.5 && odd)) ++rounded;
  if (rest < -0.5 || (rest == -0.5 && odd)) --rounded;
  if (rounded < -32768 || rounded > 32767) throw RuntimeError(kErrOverflow);
  return static_cast<std::int16_t>(rounded);
}

std::string Format(double value, std::string_view picture) {
  std::size_t zeros = 0;
  while (zeros < picture.size() && picture[zeros] == '0') ++zeros;
  std::string digits;
  bool negative = false;
  if (std::fabs(value) < 0x1p53) {
    // Half away from zero, in whole numbers for the same reason as CInt: every double below 2^53
    // has its whole part in 64 bits, and that part and its fraction are exact.
    auto whole = static_cast<std::uint64_t>(std::fabs(value));
    if (std::fabs(value) - static_cast<double>(whole) >= 0.5) ++whole;
    negative = value < 0 && whole != 0;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + whole % 10));
      whole /= 10;
    } while (whole != 0);
  } else if (double magnitude = std::fabs(std::round(value)); !std::isfinite(magnitude)) {
    negative = std::round(value) < 0;
    digits = std::isnan(magnitude) ? "NaN" : "Infinity";
  } else {
    negative = std::round(value) < 0;
    // Digit by digit, so no formatted-output routine is linked in; fmod of a whole double is exact.
    do {
      digits.insert(digits.begin(),
                    static_cast<char>('0' + static_cast<int>(std::fmod(magnitude, 10))));
      magnitude = std::floor(magnitude / 10);
    } while (magnitude >= 1);
  }
  if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), '0');
  std::string out = negative ? "-" + digits : digits;
  out.append(picture.substr(zeros));
  return out;
}

std::string Right(std::string_view text, std::size_t n) {
  return std::string(text.size() <= n ? text : text.substr(text.size() - n));
}

std::string Chr(int code) {
  if (code < 0 || code > 255) throw RuntimeError(kErrInvalidCall);
  return std::string(1, static_cast<char>(code));
}

std::string RuntimeErrorMessage(const RuntimeError& err) {
  return "Run-time error '" + std::to_string(err.number()) + "':\n\n" + err.what();
}

}  // namespace platform
