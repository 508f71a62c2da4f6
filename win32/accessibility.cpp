// A combo box's accessible object under a name of its own: the system's, made with oleacc when a
// reader first asks, in a wrapper that answers the name and passes everything else on.
#include "win32/accessibility.h"

#include <oleacc.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/system_library.h"
#include "win32/text.h"

namespace win32 {
namespace {

using form1::ControlKind;
using form1::ControlSpec;

// The calls of oleacc, and of COM under it, loaded once from the system directory when a reader
// first asks: imported, their DLLs would be loaded at every start.
struct Oleacc {
  using CreateStd = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using Lresult = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  using AllocString = BSTR(WINAPI*)(const OLECHAR*);
  CreateStd createStd = nullptr;
  Lresult lresult = nullptr;
  AllocString allocString = nullptr;
  bool ready() const { return createStd && lresult && allocString; }
};

template <class Call>
Call Find(HMODULE dll, const char* name) {
  return dll ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
}

const Oleacc& LoadOleacc() {
  static const Oleacc calls = [] {
    // An accessible object is handed over by COM, which this thread joins once, as an apartment.
    using Initialise = HRESULT(WINAPI*)(LPVOID, DWORD);
    if (auto initialise = Find<Initialise>(LoadSystemLibrary(L"ole32.dll"), "CoInitializeEx")) {
      initialise(nullptr, COINIT_APARTMENTTHREADED);
    }
    HMODULE oleacc = LoadSystemLibrary(L"oleacc.dll");
    Oleacc found;
    found.createStd = Find<Oleacc::CreateStd>(oleacc, "CreateStdAccessibleObject");
    found.lresult = Find<Oleacc::Lresult>(oleacc, "LresultFromObject");
    found.allocString =
        Find<Oleacc::AllocString>(LoadSystemLibrary(L"oleaut32.dll"), "SysAllocString");
    return found;
  }();
  return calls;
}

bool IsSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's accessible object of a control, with the name given: every other question passes
// on to the system's. A COM object ends through Release, never through a pointer to its interface,
// which has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Named final : public IAccessible {
 public:
  Named(IAccessible* inner, std::wstring name) : inner_(inner), name_(std::move(name)) {}
  Named(const Named&) = delete;
  Named& operator=(const Named&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return inner_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return inner_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return inner_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* error,
                                   UINT* argument) override {
    return inner_->Invoke(id, iid, locale, flags, params, result, error, argument);
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child)) return inner_->get_accName(child, name);
    if (!name) return E_POINTER;
    *name = LoadOleacc().allocString(name_.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return inner_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return inner_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return inner_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return inner_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return inner_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return inner_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return inner_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return inner_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return inner_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return inner_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return inner_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return inner_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return inner_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return inner_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return inner_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return inner_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return inner_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return inner_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return inner_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return inner_->put_accValue(child, value);
  }

 private:
  ~Named() { inner_->Release(); }

  IAccessible* inner_;
  std::wstring name_;
  ULONG refs_ = 1;
};
#pragma GCC diagnostic pop

struct NamedCombo {
  HWND hwnd;
  std::wstring name;
  WNDPROC proc;
};

std::vector<NamedCombo>& Combos() {
  static std::vector<NamedCombo> combos;
  return combos;
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& combos = Combos();
  const auto it = std::find_if(combos.begin(), combos.end(),
                               [hwnd](const NamedCombo& c) { return c.hwnd == hwnd; });
  if (it == combos.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
  const WNDPROC proc = it->proc;
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
    const Oleacc& oleacc = LoadOleacc();
    IAccessible* inner = nullptr;
    if (oleacc.ready() &&
        SUCCEEDED(oleacc.createStd(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&inner))) &&
        inner) {
      auto* named = new Named(inner, it->name);
      const LRESULT answer = oleacc.lresult(__uuidof(IAccessible), wParam, named);
      named->Release();  // the answer holds its own reference
      return answer;
    }
  } else if (message == WM_NCDESTROY) {
    combos.erase(it);
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  }
  return CallWindowProcW(proc, hwnd, message, wParam, lParam);
}

}  // namespace

std::wstring ListName(form1::ControlId list) {
  const ControlSpec& under = form1::Spec(list);
  auto spans = [](const form1::TwipsRect& r, int x) { return r.left <= x && x < r.left + r.width; };
  for (const ControlSpec& label : form1::kControls) {
    if (label.kind != ControlKind::Label || label.container != under.container ||
        label.rect.top >= under.rect.top) {
      continue;
    }
    // The lists under the label, left to right, take its words in order.
    std::vector<const ControlSpec*> lists;
    for (const ControlSpec& c : form1::kControls) {
      if (c.kind == ControlKind::DropDownList && c.container == label.container &&
          c.rect.top > label.rect.top && spans(label.rect, c.rect.left + c.rect.width / 2)) {
        lists.push_back(&c);
      }
    }
    std::sort(lists.begin(), lists.end(), [](const ControlSpec* a, const ControlSpec* b) {
      return a->rect.left < b->rect.left;
    });
    std::vector<std::string_view> words;
    std::string_view caption = label.caption;
    while (!caption.empty()) {
      const std::size_t start = caption.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      const std::size_t end = std::min(caption.find(' ', start), caption.size());
      words.push_back(caption.substr(start, end - start));
      caption.remove_prefix(end);
    }
    if (words.size() != lists.size()) continue;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      if (lists[i]->id == list) return Widen(words[i]);
    }
  }
  return {};
}

void NameForReaders(HWND combo, std::wstring name) {
  if (!combo || name.empty()) return;
  const auto proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboProc)));
  Combos().push_back({combo, std::move(name), proc});
}

}  // namespace win32
