// The conversions at the Windows edge: UTF-8 to UTF-16, and line breaks as the controls draw them.
#include "win32/text.h"

#include <gtest/gtest.h>

#include <string>

#include "countdown/countdown.h"

namespace {

TEST(Text, Utf8BecomesUtf16) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"MULAI", L"MULAI"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE2\x82\xAC 5", L"\u20AC 5"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // outside the basic plane: a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32::Widen(c.utf8), c.utf16) << c.utf8;
  }
}

TEST(Text, ALoneCarriageReturnBreaksTheLine) {
  struct Case {
    std::string caption;
    std::wstring shown;
  };
  const Case cases[] = {
      {"a\rb", L"a\r\nb"},     {"a\r\nb", L"a\r\nb"}, {"a\r", L"a\r\n"},
      {"\r\r", L"\r\n\r\n"},   {"a\nb", L"a\nb"},     {"", L""},
      {"\r\n\r", L"\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::DisplayText(c.caption), c.shown) << c.caption;
}

TEST(Text, StatusTextShowsOnTwoLines) {
  std::wstring shown = win32::DisplayText(countdown::ComposeStatusText("habis", 1, 5, 9));
  EXPECT_EQ(shown, L"Biling anda akan habis\r\n  Sisa waktu  : 01:05:09");
}

}  // namespace
