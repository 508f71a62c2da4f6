// What an MSAA client reads of the running program's drop-down lists: each combo box's name, in
// the window's order, as a screen reader asks for it; and, on a combo box of its own, whether the
// system lets a program set a control's name (IAccPropServices::SetHwndPropStr).
// Usage: msaa_probe.exe names | msaa_probe.exe annotate. Prints one line a finding.
#include <windows.h>
// clang-format off
#include <initguid.h>
#include <oleacc.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (const wchar_t* c = text; c && *c; ++c) out += *c < 128 ? static_cast<char>(*c) : '?';
  return out;
}

std::string NameOf(HWND hwnd, HRESULT* got) {
  IAccessible* acc = nullptr;
  *got = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                    reinterpret_cast<void**>(&acc));
  if (FAILED(*got) || !acc) return {};
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  *got = acc->get_accName(self, &name);
  std::string found = Narrow(name);
  SysFreeString(name);
  acc->Release();
  return found;
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM into) {
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  if (_wcsicmp(cls, L"ComboBox") == 0) reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
  return TRUE;
}

int Names() {
  HWND window = FindWindowW(nullptr, L"Waktoria");
  if (!window) {
    std::printf("no window\n");
    return 2;
  }
  HRESULT got = S_OK;
  // A reader asks the window first, then its controls.
  std::printf("window name=%s hr=%08lx\n", NameOf(window, &got).c_str(),
              static_cast<unsigned long>(got));
  Sleep(300);
  std::vector<HWND> combos;
  EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&combos));
  for (std::size_t i = 0; i < combos.size(); ++i) {
    const std::string name = NameOf(combos[i], &got);
    std::printf("combo %u id=%d name=%s hr=%08lx\n", static_cast<unsigned>(i),
                GetDlgCtrlID(combos[i]), name.c_str(), static_cast<unsigned long>(got));
  }
  return 0;
}

int Annotate() {
  HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 60, 100,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  IAccPropServices* props = nullptr;
  HRESULT got = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IAccPropServices, reinterpret_cast<void**>(&props));
  std::printf("create hr=%08lx\n", static_cast<unsigned long>(got));
  if (SUCCEEDED(got) && props) {
    got = props->SetHwndPropStr(combo, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                PROPID_ACC_NAME, L"JAM");
    std::printf("set hr=%08lx\n", static_cast<unsigned long>(got));
  }
  std::printf("name=%s\n", NameOf(combo, &got).c_str());
  if (props) props->Release();
  DestroyWindow(combo);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = argc == 2 && std::wcscmp(argv[1], L"names") == 0      ? Names()
                     : argc == 2 && std::wcscmp(argv[1], L"annotate") == 0 ? Annotate()
                                                                           : 2;
  std::fflush(stdout);
  CoUninitialize();
  return status;
}
