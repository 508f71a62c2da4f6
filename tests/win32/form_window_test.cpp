// The program's window as FormWindow makes it, read back from the system: each control's child
// window against the control table (its place, font, keyboard styles and order, opening state and
// the colours the window paints it in) and the see-through key colour. The window is opened once,
// none of its queued messages is dispatched and the test sends it only the questions of colour, so
// no handler but Load ever runs: no period starts and the end command cannot be reached.
#include "win32/form_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "form1/form1.h"
#include "win32/controls.h"
#include "win32/text.h"

namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::ControlSpec;
using win32::FormWindow;
using win32::kFirstControlId;

// The one window of the process: its class can be registered once only. It lives until the process
// ends, as the program's does.
HWND Form() {
  static const HWND hwnd = [] {
    auto* window = new FormWindow(GetModuleHandleW(nullptr));
    return window->Open(SW_SHOWNORMAL) ? window->Handle() : nullptr;
  }();
  return hwnd;
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

HWND ControlWindow(ControlId id);

// The window itself, or the control that holds others.
HWND ContainerWindow(ControlId container) {
  return container == ControlId::Window ? Form() : ControlWindow(container);
}

HWND ControlWindow(ControlId id) {
  return GetDlgItem(ContainerWindow(form1::Spec(id).container),
                    kFirstControlId + static_cast<int>(form1::Index(id)));
}

// What the system should make of a table colour: its own colour for a role, else the exact one.
COLORREF SystemColourOf(form1::Colour colour) {
  switch (colour.role) {
    case platform::ColourRole::Window:
      return GetSysColor(COLOR_WINDOW);
    case platform::ColourRole::WindowText:
      return GetSysColor(COLOR_WINDOWTEXT);
    case platform::ColourRole::ButtonFace:
      return GetSysColor(COLOR_BTNFACE);
    case platform::ColourRole::ButtonText:
      return GetSysColor(COLOR_BTNTEXT);
    case platform::ColourRole::Exact:
      break;
  }
  return RGB(platform::Red(colour), platform::Green(colour), platform::Blue(colour));
}

bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::DropDownList || kind == ControlKind::OptionButton ||
         kind == ControlKind::CommandButton;
}

// The controls of the table that have a window, in tab order: the table's.
std::vector<const ControlSpec*> Drawn() {
  std::vector<const ControlSpec*> drawn;
  for (const ControlSpec& spec : form1::kControls) {
    if (spec.kind != ControlKind::Timer) drawn.push_back(&spec);
  }
  return drawn;
}

// As on a form: option buttons that follow each other in one container are one group with one tab
// stop, its first; every other control that takes the focus is a group and a tab stop of its own;
// a frame starts a group, so that the arrow keys stop at it; a label is neither.
struct Keyboard {
  bool tabStop;
  bool group;
};

Keyboard KeyboardOf(const ControlSpec& spec) {
  if (spec.kind == ControlKind::Frame) return {false, true};
  if (!TakesFocus(spec.kind)) return {false, false};
  if (spec.kind != ControlKind::OptionButton) return {true, true};
  const std::vector<const ControlSpec*> drawn = Drawn();
  const ControlSpec* before = nullptr;
  for (const ControlSpec* other : drawn) {
    if (other == &spec) break;
    if (other->container == spec.container) before = other;
  }
  const bool first = !before || before->kind != ControlKind::OptionButton;
  return {first, first};
}

class FormWindowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Form(), nullptr) << "the window did not open"; }
  const int dpi_ = ScreenDpi();
};

TEST_F(FormWindowTest, OpensAtTheDpiTheTestIsRunAt) {
  const char* asked = std::getenv("WAKTORIA_TEST_DPI");
  ASSERT_NE(asked, nullptr) << "run by ctest, which sets the prefix's DPI";
  EXPECT_EQ(dpi_, std::atoi(asked));
  RECT client;
  GetClientRect(Form(), &client);
  const form1::PixelRect table = form1::ToPixels(form1::kForm1Spec.client, dpi_);
  EXPECT_EQ(client.right, table.width);
  EXPECT_EQ(client.bottom, table.height);
}

TEST_F(FormWindowTest, EachControlIsInItsContainerWhereTheTableSays) {
  for (const ControlSpec* spec : Drawn()) {
    SCOPED_TRACE(std::string(spec->name));
    HWND control = ControlWindow(spec->id);
    ASSERT_NE(control, nullptr);
    HWND container = ContainerWindow(spec->container);
    EXPECT_EQ(GetParent(control), container);
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, container, reinterpret_cast<POINT*>(&r), 2);
    const form1::PixelRect table = form1::ToPixels(spec->rect, dpi_);
    EXPECT_EQ(r.left, table.left);
    EXPECT_EQ(r.top, table.top);
    // A label takes the size of its text; a list's height is its field's, which follows its font,
    // and its drop-down's.
    if (spec->kind != ControlKind::Label) {
      EXPECT_EQ(r.right - r.left, table.width);
    }
    if (spec->kind != ControlKind::Label && spec->kind != ControlKind::DropDownList) {
      EXPECT_EQ(r.bottom - r.top, table.height);
    }
  }
}

TEST_F(FormWindowTest, EachControlHasTheTablesFontAtTheScreensDpi) {
  for (const ControlSpec* spec : Drawn()) {
    SCOPED_TRACE(std::string(spec->name));
    const auto font =
        reinterpret_cast<HFONT>(SendMessageW(ControlWindow(spec->id), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW log{};
    ASSERT_EQ(GetObjectW(font, sizeof log, &log), static_cast<int>(sizeof log));
    EXPECT_EQ(std::wstring(log.lfFaceName), win32::Widen(spec->font.face));
    // Negative: the height of the characters, as a point size means, not of their cell.
    EXPECT_EQ(log.lfHeight, -form1::FontPixels(spec->font, dpi_));
    EXPECT_EQ(log.lfWeight, spec->font.weight);
    EXPECT_EQ(log.lfItalic != 0, spec->font.italic);
    EXPECT_EQ(log.lfUnderline != 0, spec->font.underline);
    EXPECT_EQ(log.lfCharSet, spec->font.charset);
  }
}

TEST_F(FormWindowTest, TabStopsAndGroupsAreTheFormsAndTheWindowsAreInTabOrder) {
  for (const ControlSpec* spec : Drawn()) {
    SCOPED_TRACE(std::string(spec->name));
    const LONG style = GetWindowLongW(ControlWindow(spec->id), GWL_STYLE);
    const Keyboard expected = KeyboardOf(*spec);
    EXPECT_EQ((style & WS_TABSTOP) != 0, expected.tabStop);
    EXPECT_EQ((style & WS_GROUP) != 0, expected.group);
  }
  // The dialog manager takes the tab order from the order of the children in each container.
  for (ControlId container : {ControlId::Window, ControlId::TimeFrame}) {
    SCOPED_TRACE(std::string(container == ControlId::Window ? form1::kForm1Spec.name
                                                            : form1::Spec(container).name));
    HWND parent = ContainerWindow(container);
    std::vector<HWND> expected, children;
    for (const ControlSpec* spec : Drawn()) {
      if (spec->container == container) expected.push_back(ControlWindow(spec->id));
    }
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      children.push_back(child);
    }
    EXPECT_EQ(children, expected);
  }
}

TEST_F(FormWindowTest, TabAndTheArrowKeysGoWhereTheTableSays) {
  // Tab: from stop to stop of the enabled, visible controls, round to the first again.
  std::vector<HWND> expected;
  for (const ControlSpec* spec : Drawn()) {
    if (KeyboardOf(*spec).tabStop && spec->enabled && spec->visible) {
      expected.push_back(ControlWindow(spec->id));
    }
  }
  ASSERT_FALSE(expected.empty());
  std::vector<HWND> tabbed;
  HWND at = GetNextDlgTabItem(Form(), nullptr, FALSE);
  for (std::size_t i = 0; at && i <= expected.size(); ++i) {
    tabbed.push_back(at);
    at = GetNextDlgTabItem(Form(), at, FALSE);
  }
  expected.push_back(expected.front());
  EXPECT_EQ(tabbed, expected);

  // The arrow keys: round the option buttons that follow each other, and nowhere else.
  std::vector<HWND> options;
  for (const ControlSpec* spec : Drawn()) {
    if (spec->kind == ControlKind::OptionButton) options.push_back(ControlWindow(spec->id));
  }
  ASSERT_FALSE(options.empty());
  std::vector<HWND> arrowed{options.front()};
  for (std::size_t i = 0; i < options.size(); ++i) {
    arrowed.push_back(GetNextDlgGroupItem(Form(), arrowed.back(), FALSE));
  }
  options.push_back(options.front());
  EXPECT_EQ(arrowed, options);
}

TEST_F(FormWindowTest, EachControlOpensEnabledAndVisibleAsTheTableSaysWithItsCaption) {
  for (const ControlSpec* spec : Drawn()) {
    SCOPED_TRACE(std::string(spec->name));
    HWND control = ControlWindow(spec->id);
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, spec->enabled);
    EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0, spec->visible);
    if (spec->kind == ControlKind::DropDownList) continue;  // it shows its picked item
    wchar_t text[256] = L"";
    GetWindowTextW(control, text, 256);
    EXPECT_EQ(std::wstring(text), win32::DisplayText(spec->caption));
  }
}

// A control's colours as the window answers the message the system sends before painting it: the
// text and back colours set on the DC, and a brush of the back colour.
TEST_F(FormWindowTest, TheWindowPaintsEachControlInTheTablesColours) {
  struct Case {
    const ControlSpec* spec;
    UINT message;
    HWND asking;  // the control, or the list window of a drop-down list, which speaks for it
  };
  std::vector<Case> cases;
  for (const ControlSpec* spec : Drawn()) {
    HWND control = ControlWindow(spec->id);
    switch (spec->kind) {
      case ControlKind::OptionButton:
        cases.push_back({spec, WM_CTLCOLORSTATIC, control});
        break;
      case ControlKind::CommandButton:
        cases.push_back({spec, WM_CTLCOLORBTN, control});
        break;
      case ControlKind::DropDownList: {
        // Its field asks as a list box, or as a static control while it is disabled.
        cases.push_back({spec, WM_CTLCOLORLISTBOX, control});
        cases.push_back({spec, WM_CTLCOLORSTATIC, control});
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(control, &info));
        cases.push_back({spec, WM_CTLCOLORLISTBOX, info.hwndList});
        break;
      }
      default:
        break;  // labels have no background, and the frame paints itself
    }
  }
  ASSERT_FALSE(cases.empty());
  HDC dc = CreateCompatibleDC(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spec->name << " message 0x" << std::hex << c.message
                                    << (c.asking == ControlWindow(c.spec->id) ? "" : " (list)"));
    ASSERT_TRUE(c.spec->backColour.has_value());
    const COLORREF fore = SystemColourOf(c.spec->foreColour);
    const COLORREF back = SystemColourOf(*c.spec->backColour);
    // Colours the table has nowhere, so that each one read back was set by the window.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        Form(), c.message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c.asking)));
    ASSERT_NE(brush, nullptr);
    LOGBRUSH log{};
    ASSERT_EQ(GetObjectW(brush, sizeof log, &log), static_cast<int>(sizeof log));
    EXPECT_EQ(log.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(log.lbColor, back);
    EXPECT_EQ(GetTextColor(dc), fore);
    EXPECT_EQ(GetBkColor(dc), back);
  }
  DeleteDC(dc);
}

// What Load leaves of the three calls that make the key colour see-through (their order and
// arguments are pinned in see_through_test.cpp).
TEST_F(FormWindowTest, LoadLeavesTheWindowLayeredWithTheTablesKeyColourAlone) {
  const LONG exStyle = GetWindowLongW(Form(), GWL_EXSTYLE);
  EXPECT_NE(exStyle & WS_EX_LAYERED, 0);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(Form(), &key, &alpha, &flags));
  EXPECT_EQ(key, RGB(0, 255, 255));  // the table's key, cyan
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY)) << "with LWA_ALPHA the window would fade";
  // Its other extended styles are those of a window of its style made in the plain way.
  const DWORD style = static_cast<DWORD>(GetWindowLongW(Form(), GWL_STYLE)) & ~DWORD{WS_VISIBLE};
  HWND plain = CreateWindowExW(0, L"STATIC", L"", style, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(exStyle, GetWindowLongW(plain, GWL_EXSTYLE) | WS_EX_LAYERED);
  DestroyWindow(plain);
}

}  // namespace
