// The boxes the Windows program shows, as the system is asked for them: their texts, buttons,
// default button, icon and owner; and a run-time error's box before the program ends with status 1.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win32/ending.h"
#include "win32/services.h"

namespace {

using win32::Ending;
using win32::Services;

// One recorded call. The strings are copies, so they stay valid after the caller's buffers are
// gone.
struct Box {
  HWND owner;
  std::wstring text, caption;
  UINT type;
};

// Global because Record is a plain function with no context argument; the fixture resets both
// variables before each test.
std::vector<Box> boxes;
int answer = IDYES;

// Has the signature of MessageBoxW, so Services can call it in its place. It returns at once with
// the chosen answer, and no test waits for a click.
int WINAPI Record(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  boxes.push_back({owner, text, caption, type});
  // For a child process's death test: what it asked for, on its standard error.
  std::fprintf(stderr, "box %ls|%ls|%#x\n", caption, text, type);
  return answer;
}

class Window final : public win32::ServedWindow {
 public:
  Window() {
    hwnd_ = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~Window() { DestroyWindow(hwnd_); }
  HWND Handle() const override { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

class Boxes : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes.clear();
    answer = IDYES;
    ASSERT_NE(window.Handle(), nullptr);
  }
  // Declared before services, which is constructed from it, and so also destroyed after it.
  Window window;
  Services services{window, {}, Record};
};

TEST_F(Boxes, EachBoxHasItsTextTitleButtonsIconAndOwner) {
  struct Case {
    const char* what;
    void (*show)(Services&);
    std::wstring text, caption;
    UINT buttons, icon;
  } cases[] = {
      {"the question", [](Services& s) { s.Confirm("Are you sure ?", "System Message"); },
       L"Are you sure ?", L"System Message", MB_YESNO, 0},
      {"the reminder",
       [](Services& s) {
         s.Warn("Silahkan isi Biling anda sebelum tekan Mulai : Jam , Menit ", "System Message");
       },
       L"Silahkan isi Biling anda sebelum tekan Mulai : Jam , Menit ", L"System Message", MB_OK,
       MB_ICONEXCLAMATION},
      {"the failed end", [](Services& s) { s.ShowReport("The computer was not shut down."); },
       L"The computer was not shut down.", L"Waktoria", MB_OK, MB_ICONERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that a size of 1 means this call showed exactly one box.
    boxes.clear();
    c.show(services);
    ASSERT_EQ(boxes.size(), 1u);
    const Box& b = boxes[0];
    EXPECT_EQ(b.owner, window.Handle()) << "owned by the window: modal to it, in front of it";
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.caption, c.caption);
    // The type packs buttons, icon and default button into separate bit fields, so each is masked
    // out and compared whole. MB_OK and MB_DEFBUTTON1 are 0 and could not be found by testing a
    // bit.
    EXPECT_EQ(b.type & MB_TYPEMASK, c.buttons);
    EXPECT_EQ(b.type & MB_ICONMASK, c.icon);
    EXPECT_EQ(b.type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON1))
        << "Yes, or OK, is the default";
  }
}

// 0 is what the system's message box returns when it fails, so a question that could not be shown
// counts as a No.
TEST_F(Boxes, TheQuestionIsYesOnlyForYes) {
  for (const int pressed : {IDYES, IDNO, IDCANCEL, 0}) {
    answer = pressed;
    EXPECT_EQ(services.Confirm("Are you sure ?", "System Message"), pressed == IDYES) << pressed;
  }
}

TEST_F(Boxes, AReportComesToTheForeground) {
  // Another program may be in front when a period ends: the operator is to see the box.
  services.ShowReport("The computer was not shut down.");
  // Stops the test here if nothing was recorded, before boxes[0] is read.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].type & MB_SETFOREGROUND, 0u);
}

// The statement runs in a child process, whose boxes vector the parent cannot see, so the match is
// made on the line Record prints to standard error. The dots in the pattern stand for the |
// separators, which a regular expression could take as alternation. 0x10010 is MB_SETFOREGROUND
// (0x10000) with MB_ICONERROR (0x10), and MB_OK adds 0.
TEST(BoxesDeathTest, ARunTimeErrorShowsItsBoxThenEndsWithStatusOne) {
  EXPECT_EXIT(
      {
        Window window;
        Services services(window, {}, Record);
        Ending ending(services);
        ending.ShowReport("Run-time error '53': File not found");
        ending.End(platform::kExitFailed);
      },
      ::testing::ExitedWithCode(1), "box Waktoria.Run-time error '53': File not found.0x10010");
}

}  // namespace
