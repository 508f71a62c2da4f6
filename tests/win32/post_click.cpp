// Posts a click of one of waktoria.exe's controls, named as in the control table, to its window the
// way any program of the same user can, whether the control is enabled or not.
#include <windows.h>

#include <string>

#include "form1/form1.h"
#include "win32/controls.h"

namespace {

// The class the program registers for its window; a message box or a list's popup has another.
constexpr wchar_t kFormClass[] = L"WaktoriaForm";

}  // namespace

// Exit status 0 once the click is posted; 2 for a name not in the table, 3 when no window of the
// program is there, 4 when it has no such control, 5 when the post failed.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::wstring name = argv[1];
  for (const form1::ControlSpec& spec : form1::kControls) {
    if (std::wstring(spec.name.begin(), spec.name.end()) != name) continue;
    HWND form = FindWindowW(kFormClass, nullptr);
    if (!form) return 3;
    const int id = platform::win32::kFirstControlId + static_cast<int>(form1::Index(spec.id));
    HWND control = GetDlgItem(form, id);
    if (!control) return 4;
    // As the button itself reports a click: its id and BN_CLICKED, its window as the sender.
    const WPARAM command = MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
    return PostMessageW(form, WM_COMMAND, command, reinterpret_cast<LPARAM>(control)) ? 0 : 5;
  }
  return 2;
}
