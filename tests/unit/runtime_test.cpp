// The run time's conversions, on tables that include the half-way and boundary cases.
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::RuntimeError;

// Blanks, tabs and newlines are passed over even between digits, so "1 2" reads as 12, and reading
// stops at the first character that cannot continue the number: "1e" gives 1, "3.7.1" gives 3.7.
// Text with no number gives 0, not an error. &H1F is 1 x 16 + 15 = 31, &o17 is 1 x 8 + 7 = 15, and
// D marks an exponent as E does.
TEST(Val, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"59", 59},
      {"7", 7},
      {"  12", 12},
      {"1 2", 12},
      {"12abc", 12},
      {"abc", 0},
      {"-3", -3},
      {"+4", 4},
      {"2.5", 2.5},
      {".5", 0.5},
      {"1e3", 1000},
      {"1e", 1},
      {"&H1F", 31},
      {"&o17", 15},
      {"3.7.1", 3.7},
      {"\t9\n", 9},
      {"-", 0},
      {"00059", 59},
      {"0.1", 0.1},
      {"1.5e-3", 0.0015},
      {"59.000", 59},
      {"-0.25", -0.25},
      {"2D2", 200},
      {"123456789012345678901", 1.2345678901234568e20},
      {"0.000000000000000000000000012", 1.2e-26},
  };
  for (const Case& c : cases) {
    // The comparison allows a few units in the last place, so decimal fractions need not match to
    // the bit. The quotes make an empty or blank input visible in a failure.
    EXPECT_DOUBLE_EQ(platform::Val(c.text), c.expected) << '"' << c.text << '"';
  }
}

// A half goes to the even neighbour: 1.5 and 2.5 both give 2. That is why -32768.5 still fits, as
// it rounds to -32768. The double just under 0.5 must give 0; adding 0.5 and cutting off the
// fraction would give 1.
TEST(CInt, RoundsHalfToEvenWithinSixteenBits) {
  struct Case {
    double in;
    int expected;
  } cases[] = {
      {0, 0},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {2.4999, 2},
      {2.5001, 3},
      {59, 59},
      {32767, 32767},
      {32767.4, 32767},
      {-32768, -32768},
      {-32768.5, -32768},
      {32766.5, 32766},
      {-2.5, -2},
      {-3.5, -4},
      {3.5, 4},
      {-32767.5, -32768},
      {-0.4, 0},
      {0.49999999999999994, 0},
      {-2.5000001, -3},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::CInt(c.in), c.expected) << c.in;
}

// The limit applies to the rounded value: 32767.4 passes in the table above, but 32767.5 goes to
// the even 32768 and overflows. Infinity and NaN give the same error.
TEST(CInt, OverflowIsARuntimeError) {
  for (double in : {32767.5, 32768.0, -32768.6, -32769.0, 1e300, double{INFINITY}, double{NAN}}) {
    try {
      platform::CInt(in);
      // Reached only when CInt returns normally. The catch, unlike a bare EXPECT_THROW, lets the
      // error's number be checked too.
      ADD_FAILURE() << "no error for " << in;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), platform::kErrOverflow.number) << in;
    }
  }
}

// The zeros set a least number of digits, never a limit, and the minus sign is not counted among
// them. Halves round differently from CInt: 2.5 becomes 3 here and 2 there. The values near 2 to
// the 53rd catch rounding done by adding 0.5, which would turn 9007199254740991 into
// 9007199254740992.
TEST(Format, PadsToThePictureAndKeepsItsLiterals) {
  struct Case {
    double value;
    const char* picture;
    const char* expected;
  } cases[] = {
      {0, "00:", "00:"},
      {5, "00:", "05:"},
      {59, "00:", "59:"},
      {100, "00:", "100:"},
      {0, "00", "00"},
      {9, "00", "09"},
      {-5, "00", "-05"},
      {7, "0", "7"},
      {2.5, "00", "03"},
      {59.0, "00", "59"},
      {1234, "00", "1234"},
      {1e20, "00", "100000000000000000000"},
      // Half away from zero; a value that rounds to nought has no sign.
      {-0.5, "00", "-01"},
      {-0.4, "00", "00"},
      {0.49999999999999994, "0", "0"},
      {-2.5, "0", "-3"},
      {4503599627370495.5, "0", "4503599627370496"},
      {9007199254740991, "0", "9007199254740991"},
      {9007199254740992, "0", "9007199254740992"},
      {-1e16, "0", "-10000000000000000"},
      {double{NAN}, "00", "NaN"},
      {double{-INFINITY}, "0", "-Infinity"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::Format(c.value, c.picture), c.expected) << c.value;
}

// Asking for more characters than there are returns the whole string, without padding or an error.
TEST(Right, TakesTheLastCharacters) {
  EXPECT_EQ(platform::Right("abcdefghij", 8), "cdefghij");
  EXPECT_EQ(platform::Right("abc", 8), "abc");
  EXPECT_EQ(platform::Right("", 8), "");
  EXPECT_EQ(platform::Right("12345678", 8), "12345678");
}

TEST(Chr, CarriageReturnIsOneCharacter) {
  EXPECT_EQ(platform::Chr(13), std::string("\r"));
  EXPECT_THROW(platform::Chr(256), RuntimeError);
}

TEST(RuntimeErrorMessage, NamesTheError) {
  EXPECT_EQ(platform::RuntimeErrorMessage(RuntimeError(platform::kErrOverflow)),
            "Run-time error '6':\n\nOverflow");
}

}  // namespace
