// Posts to waktoria.exe's window what any program of the same user can, whether the program asked
// for it or not: a click of one of its controls (named as in the control table), many of them, many
// close requests, or end-of-session messages, posted or sent, for a while.
#include <windows.h>

#include <string>

#include "form1/form1.h"
#include "win32/controls.h"

namespace {

// The class the program registers for its window; a message box or a list's popup has another.
constexpr wchar_t kFormClass[] = L"WaktoriaForm";

int Count(const wchar_t* text) {
  return text ? _wtoi(text) : 1;
}

// Posts, waiting a little whenever the window's queue is full (it holds 10,000 messages).
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (int tries = 0; tries < 2000; ++tries) {
    if (PostMessageW(window, message, wParam, lParam)) return true;
    Sleep(1);
  }
  return false;
}

}  // namespace

// Usage:
//   post_click CONTROL [COUNT]          COUNT clicks of the control (1 unless told)
//   post_click --close COUNT            COUNT close requests (WM_CLOSE)
//   post_click --endsession SECONDS post|send
//                                       WM_ENDSESSION (TRUE) 200 times a second for SECONDS, posted
//                                       or sent (sent with a bound, so that a busy window holds
//                                       nothing up)
// Exit status 0 once all is posted; 2 for bad arguments or a name not in the table, 3 when no
// window of the program is there, 4 when it has no such control, 5 when a post failed.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring what = argv[1];
  HWND form = FindWindowW(kFormClass, nullptr);
  if (what == L"--close" && argc == 3) {
    if (!form) return 3;
    for (int i = Count(argv[2]); i > 0; --i) {
      if (!Post(form, WM_CLOSE, 0, 0)) return 5;
    }
    return 0;
  }
  if (what == L"--endsession" && argc == 4) {
    const std::wstring how = argv[3];
    if (how != L"post" && how != L"send") return 2;
    const ULONGLONG until = GetTickCount64() + 1000ULL * static_cast<ULONGLONG>(Count(argv[2]));
    while (GetTickCount64() < until) {
      // The window may come and go meanwhile: it is looked for each time.
      if (HWND now = FindWindowW(kFormClass, nullptr)) {
        if (how == L"post") {
          PostMessageW(now, WM_ENDSESSION, TRUE, 0);
        } else {
          DWORD_PTR result = 0;
          SendMessageTimeoutW(now, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 100, &result);
        }
      }
      Sleep(5);
    }
    return 0;
  }
  if (argc > 3) return 2;
  for (const form1::ControlSpec& spec : form1::kControls) {
    if (std::wstring(spec.name.begin(), spec.name.end()) != what) continue;
    if (!form) return 3;
    const int id = win32::kFirstControlId + static_cast<int>(form1::Index(spec.id));
    HWND control = GetDlgItem(form, id);
    if (!control) return 4;
    // As the button itself reports a click: its id and BN_CLICKED, its window as the sender.
    const WPARAM command = MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
    for (int i = Count(argc == 3 ? argv[2] : nullptr); i > 0; --i) {
      if (!Post(form, WM_COMMAND, command, reinterpret_cast<LPARAM>(control))) return 5;
    }
    return 0;
  }
  return 2;
}
