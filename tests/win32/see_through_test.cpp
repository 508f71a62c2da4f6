// How Load makes the key colour see-through, call by call: a window shows none of it when the
// calls come in another order (the attributes of a window not yet layered are refused), and what
// the window answers afterwards does not tell all of their arguments apart. The real window's
// resulting state is checked in form_window_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <vector>

#include "form1/form1.h"
#include "win32/services.h"

namespace {

using win32::Services;

const HWND kWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x4242));

struct Call {
  enum class Kind { GetLong, SetLong, SetAttributes } kind;
  HWND hwnd;
  long a;  // GetLong, SetLong: the index; SetAttributes: the key
  long b;  // SetLong: the value; SetAttributes: the alpha
  long c;  // SetAttributes: the flags
  friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << "{" << static_cast<int>(call.kind) << ", " << call.hwnd << ", " << call.a << ", "
             << call.b << ", " << call.c << "}";
}

std::vector<Call> calls;
LONG styleBefore = 0;

LONG WINAPI RecordGetLong(HWND hwnd, int index) {
  calls.push_back({Call::Kind::GetLong, hwnd, index, 0, 0});
  return styleBefore;
}

LONG WINAPI RecordSetLong(HWND hwnd, int index, LONG value) {
  calls.push_back({Call::Kind::SetLong, hwnd, index, value, 0});
  return 0;
}

BOOL WINAPI RecordSetAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  calls.push_back(
      {Call::Kind::SetAttributes, hwnd, static_cast<long>(key), alpha, static_cast<long>(flags)});
  return TRUE;
}

struct FakeWindow final : win32::ServedWindow {
  HWND Handle() const override { return kWindow; }
};

TEST(SeeThrough, LoadMakesTheWindowLayeredKeepingItsStyleThenKeysTheTablesColour) {
  const struct {
    LONG before;
    const char* what;
  } cases[] = {
      {0, "no extended style"},
      {WS_EX_WINDOWEDGE | WS_EX_TOPMOST | WS_EX_CONTROLPARENT, "styles that must stay"},
      {WS_EX_LAYERED | WS_EX_WINDOWEDGE, "already layered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    styleBefore = c.before;
    FakeWindow window;
    Services services(window, {RecordGetLong, RecordSetLong, RecordSetAttributes});
    form1::Form1 form;
    form1::Raise(form, form1::ControlId::Window, form1::Event::Load, services);
    // The table's key, cyan, alone: with LWA_ALPHA as well, an alpha of 0 would hide the whole
    // window.
    const std::vector<Call> expected = {
        {Call::Kind::GetLong, kWindow, GWL_EXSTYLE, 0, 0},
        {Call::Kind::SetLong, kWindow, GWL_EXSTYLE, c.before | WS_EX_LAYERED, 0},
        {Call::Kind::SetAttributes, kWindow, static_cast<long>(RGB(0, 255, 255)), 0, LWA_COLORKEY},
    };
    EXPECT_EQ(calls, expected);
  }
}

}  // namespace
