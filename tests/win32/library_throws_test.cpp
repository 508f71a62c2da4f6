// The program's throw helpers for the C++ library: every error they raise is one the window's
// boundary catches by type, and the containers' errors reach them.
#include <bits/functexcept.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace {

using platform::RuntimeError;

// What the window procedure's boundary makes of an error: the text it shows, or "" when only its
// catch-all would take it.
template <class F>
std::string Boundary(F&& f) {
  try {
    f();
  } catch (const RuntimeError& err) {
    return platform::RuntimeErrorMessage(err);
  } catch (const std::exception& err) {
    // The prefix keeps a standard exception apart from the run-time messages, and keeps the result
    // non-empty even when what() is empty, which the comparisons with "" rely on.
    return std::string("std::exception: ") + err.what();
  } catch (...) {
    return "";
  }
  // Reached only when f returns normally. The text matches no expected message, so a helper that
  // does not throw fails the EXPECT_EQ checks; it would pass EXPECT_NE against "", so there the
  // EXPECT_THROW lines prove the throw.
  return "nothing thrown";
}

TEST(LibraryThrows, AContainerGrownPastItsLimitIsOutOfMemory) {
  std::string text;
  // One past max_size() is the smallest request over the limit. The library checks the length
  // before it allocates, so no memory is asked for.
  EXPECT_EQ(Boundary([&] { text.reserve(text.max_size() + 1); }),
            "Run-time error '7':\n\nOut of memory");
  std::vector<int> numbers;
  EXPECT_EQ(Boundary([&] { numbers.reserve(numbers.max_size() + 1); }),
            "Run-time error '7':\n\nOut of memory");
}

TEST(LibraryThrows, AnIndexPastTheEndIsSubscriptOutOfRange) {
  const std::vector<int> numbers{1, 2};
  // With two elements, 2 is the first index at() rejects.
  EXPECT_EQ(Boundary([&] { static_cast<void>(numbers.at(2)); }),
            "Run-time error '9':\n\nSubscript out of range");
  const std::string text = "MULAI";
  // The text has 5 characters: substr(5) would be legal and empty, so 6 is the first start that
  // throws.
  EXPECT_EQ(Boundary([&] { static_cast<void>(text.substr(6)); }),
            "Run-time error '9':\n\nSubscript out of range");
}

TEST(LibraryThrows, TheTextCarryingErrorsAreRunTimeErrors) {
  struct Case {
    std::function<void()> raise;
    const char* shown;
  };
  // The "x" passed in shows up in none of the expected texts: the kind of error alone picks the
  // message, so overflow, underflow and range errors share number 6.
  const Case cases[] = {
      {[] { std::__throw_length_error("x"); }, "Run-time error '7':\n\nOut of memory"},
      {[] { std::__throw_out_of_range("x"); }, "Run-time error '9':\n\nSubscript out of range"},
      {[] { std::__throw_out_of_range_fmt("x %d", 1); },
       "Run-time error '9':\n\nSubscript out of range"},
      {[] { std::__throw_logic_error("x"); },
       "Run-time error '5':\n\nInvalid procedure call or argument"},
      {[] { std::__throw_domain_error("x"); },
       "Run-time error '5':\n\nInvalid procedure call or argument"},
      {[] { std::__throw_invalid_argument("x"); },
       "Run-time error '5':\n\nInvalid procedure call or argument"},
      {[] { std::__throw_overflow_error("x"); }, "Run-time error '6':\n\nOverflow"},
      {[] { std::__throw_underflow_error("x"); }, "Run-time error '6':\n\nOverflow"},
      {[] { std::__throw_range_error("x"); }, "Run-time error '6':\n\nOverflow"},
      {[] { std::__throw_runtime_error("x"); }, "Run-time error '51':\n\nInternal error"},
  };
  for (const Case& c : cases) EXPECT_EQ(Boundary(c.raise), c.shown);
}

TEST(LibraryThrows, TheErrorsWithoutTextStayTheStandardOnes) {
  // EXPECT_THROW also accepts derived types: bad_array_new_length derives from bad_alloc, so this
  // line would pass for either, while the next needs the derived one.
  EXPECT_THROW(std::__throw_bad_alloc(), std::bad_alloc);
  EXPECT_THROW(std::__throw_bad_array_new_length(), std::bad_array_new_length);
  EXPECT_THROW(std::__throw_bad_cast(), std::bad_cast);
  EXPECT_THROW(std::__throw_bad_typeid(), std::bad_typeid);
  EXPECT_THROW(std::__throw_bad_exception(), std::bad_exception);
  // All of them the boundary takes by type, not with its catch-all.
  EXPECT_NE(Boundary([] { std::__throw_bad_alloc(); }), "");
  EXPECT_NE(Boundary([] { std::__throw_bad_array_new_length(); }), "");
  EXPECT_NE(Boundary([] { std::__throw_bad_cast(); }), "");
  EXPECT_NE(Boundary([] { std::__throw_bad_typeid(); }), "");
  EXPECT_NE(Boundary([] { std::__throw_bad_exception(); }), "");
}

}  // namespace
