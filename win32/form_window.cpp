// Form1 on the Win32 API: one small function per window message, instance data reached through the
// window; each message goes to the host as an event or as input, and the host's changes come back
// as control calls.
#include "win32/form_window.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/runtime.h"
#include "win32/accessibility.h"
#include "win32/artwork.h"
#include "win32/shell_command.h"
#include "win32/text.h"

namespace win32 {
namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::Event;

constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

template <class T>
T* Self(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

FormWindow::FormWindow(HINSTANCE instance) : instance_(instance) {}

FormWindow::~FormWindow() {
  for (Widget& w : widgets_) DestroyWidget(w);
  if (iconLarge_) DestroyIcon(iconLarge_);
  if (iconSmall_) DestroyIcon(iconSmall_);
}

template <class F>
LRESULT FormWindow::Guarded(F&& f) {
  // No exception may cross back into the system's code that called the window procedure.
  try {
    return f();
  } catch (...) {
    host_.Fail(std::current_exception());
  }
}

// ---- window creation ----

bool FormWindow::RegisterClasses() {
  iconLarge_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(ArtworkResource(form1::kForm1Spec.icon)), IMAGE_ICON,
                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  iconSmall_ = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(ArtworkResource(form1::kForm1Spec.icon)), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance_;
  wc.hIcon = iconLarge_;
  wc.hIconSm = iconSmall_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kFormWindowClass;
  if (!RegisterClassExW(&wc)) return false;
  WNDCLASSEXW frame{};
  frame.cbSize = sizeof frame;
  frame.lpfnWndProc = FrameProc;
  frame.hInstance = instance_;
  frame.hCursor = wc.hCursor;
  frame.lpszClassName = kFrameClass;
  return RegisterClassExW(&frame) != 0;
}

bool FormWindow::Open(int showCommand) {
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  if (!RegisterClasses()) return false;
  if (!picture_.Load(instance_, ArtworkResource(form1::kForm1Spec.picture), dpi_)) return false;

  const form1::PixelRect placed = form1::ToPixels(form1::kForm1Spec.client, dpi_);
  client_ = {placed.width, placed.height};
  RECT outer{0, 0, client_.cx, client_.cy};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // The stored position places the client area: the frame around it goes where it fits.
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const form1::PixelRect place =
      host::Place({placed.left + outer.left, placed.top + outer.top, width, height},
                  {work.left, work.top, work.right - work.left, work.bottom - work.top});

  if (!CreateWindowExW(0, kFormWindowClass, Widen(host_.form().window.caption).c_str(),
                       kWindowStyle, place.left, place.top, width, height, nullptr, nullptr,
                       instance_, this)) {
    return false;
  }
  timer_.Attach(hwnd_);
  host_.AdoptCaption();

  // Load runs once the controls exist and before the window is first seen.
  host_.Raise(ControlId::Window, Event::Load);
  ::ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE)) SetFocus(first);
  // The painted window goes to the screen first, then what could not be seen or used before it.
  Flush();
  if (!MakeControls(true)) return false;
  onScreen_ = true;
  host_.Sync();
  return true;
}

bool FormWindow::OnCreate() {
  return MakeControls(false);
}

bool FormWindow::MakeControls(bool unseen) {
  for (std::size_t i = 0; i < form1::kControlCount; ++i) {
    const form1::ControlSpec& spec = form1::kControls[i];
    if (spec.kind == ControlKind::Timer || form1::BelowTheClientArea(spec) != unseen) continue;
    Widget& w = widgets_[i];
    HWND parent =
        spec.container == ControlId::Window ? hwnd_ : widgets_[form1::Index(spec.container)].hwnd;
    if (!CreateControl(spec, host_.form()[spec.id], parent, instance_, dpi_, gdi_, this, w)) {
      return false;
    }
    host_.Adopt(spec.id);
    if (spec.kind == ControlKind::DropDownList) NameForReaders(w.hwnd, ListName(spec.id));
    if (spec.kind == ControlKind::OptionButton) {
      SetWindowLongPtrW(w.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      optionProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OptionProc)));
    }
    if (unseen) {
      // Made after the rest, it goes back behind the control before it in the table: the order
      // of the children is the tab order.
      HWND after = HWND_TOP;
      for (std::size_t j = i; j-- > 0;) {
        if (form1::kControls[j].container == spec.container && widgets_[j].hwnd) {
          after = widgets_[j].hwnd;
          break;
        }
      }
      SetWindowPos(w.hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  return true;
}

// ---- window procedures ----

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  FormWindow* self = Self<FormWindow>(hwnd);
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Guarded([&] { return self->OnMessage(message, wParam, lParam); });
}

LRESULT CALLBACK FormWindow::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  FormWindow* self = Self<FormWindow>(hwnd);
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_GETFONT:
      // As the system's controls do, so that its font can be asked for like theirs.
      return reinterpret_cast<LRESULT>(self->widgets_[form1::Index(ControlId::TimeFrame)].font);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return self->Guarded([&] {
        self->OnFramePaint(hwnd);
        return LRESULT{0};
      });
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_COMMAND:
      // What the frame's children send goes to the window's own handlers.
      return self->Guarded([&] { return self->OnMessage(message, wParam, lParam); });
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK FormWindow::OptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  FormWindow* self = Self<FormWindow>(hwnd);
  if (message == WM_MOUSEMOVE) {
    self->Guarded([&] {
      self->OnOptionMouseMove(hwnd);
      return LRESULT{0};
    });
  }
  return CallWindowProcW(self->optionProc_, hwnd, message, wParam, lParam);
}

LRESULT FormWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate() ? 0 : -1;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == TickTimer::kId) OnTimer();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // a period's time is kept by no file: nothing to save, nothing to hold back
    case WM_ENDSESSION:
      OnEndSession(wParam != FALSE);
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers all of the client area
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SIZE:
      OnSize(wParam);
      return 0;
    case WM_ACTIVATE:
      if (OnActivate(wParam)) return 0;
      break;
    case WM_MOUSEMOVE:
      OnMouseMove();
      return 0;
    case WM_DRAWITEM:
      OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
      if (HBRUSH brush =
              OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) {
        return reinterpret_cast<LRESULT>(brush);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// ---- messages ----

void FormWindow::OnCommand(int id, int code) {
  if (id == IDOK) {
    // Enter, which the dialog manager reports as IDOK because owner-drawn buttons are never the
    // default: it presses the focused command button, as Space does.
    HWND focus = GetFocus();
    for (const form1::ControlSpec& spec : form1::kControls) {
      if (spec.kind == ControlKind::CommandButton && focus &&
          widgets_[form1::Index(spec.id)].hwnd == focus && IsWindowEnabled(focus)) {
        host_.Raise(spec.id, Event::Click);
        return;
      }
    }
    return;
  }
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(form1::kControlCount)) return;
  const form1::ControlSpec& spec = form1::kControls[static_cast<std::size_t>(index)];
  const Widget& w = widgets_[static_cast<std::size_t>(index)];
  switch (spec.kind) {
    case ControlKind::DropDownList:
      if (code == CBN_SELCHANGE) {
        host_.Pick(spec.id, static_cast<int>(SendMessageW(w.hwnd, CB_GETCURSEL, 0, 0)));
      }
      break;
    case ControlKind::OptionButton:
      if (code == BN_CLICKED && SendMessageW(w.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        host_.Select(spec.id);
      }
      break;
    case ControlKind::CommandButton:
      // An owner-drawn button reports a quick second click as a double click; it is a click all the
      // same.
      if (code == BN_CLICKED || code == BN_DOUBLECLICKED) host_.Raise(spec.id, Event::Click);
      break;
    default:
      break;
  }
}

void FormWindow::OnTimer() {
  host_.TimerFired();
}

void FormWindow::OnClose() {
  // Once the program is ending (the end command being watched) the host refuses a close.
  if (host_.Close()) DestroyWindow(hwnd_);
}

void FormWindow::OnEndSession(bool ending) {
  // Read by the end's waits; in a period's middle the system ends the program itself.
  ending_.SessionAnswered(ending);
}

void FormWindow::OnDestroy() {
  timer_.Stop();
  PostQuitMessage(0);
}

void FormWindow::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  surface_.Paint(dc, hwnd_, hwnd_, ps.rcPaint, gdi_);
  EndPaint(hwnd_, &ps);
}

void FormWindow::OnSize(WPARAM kind) {
  // The user minimising or restoring the window changes its WindowState as the code would.
  if (kind == SIZE_MINIMIZED)
    host_.WindowStateChanged(platform::WindowState::Minimized);
  else if (kind == SIZE_MAXIMIZED)
    host_.WindowStateChanged(platform::WindowState::Maximized);
  else if (kind == SIZE_RESTORED)
    host_.WindowStateChanged(platform::WindowState::Normal);
}

bool FormWindow::OnActivate(WPARAM state) {
  // Keyboard focus comes back to the control that had it, as in a dialog.
  if (LOWORD(state) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
    return false;
  }
  if (lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)) {
    SetFocus(lastFocus_);
    return true;
  }
  return false;
}

void FormWindow::OnMouseMove() {
  host_.Raise(ControlId::Window, Event::MouseMove);
}

void FormWindow::OnOptionMouseMove(HWND option) {
  const int index = IndexOf(option);
  if (index >= 0)
    host_.Raise(form1::kControls[static_cast<std::size_t>(index)].id, Event::MouseMove);
}

void FormWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const int index = static_cast<int>(item.CtlID) - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(form1::kControlCount)) return;
  const form1::ControlSpec& spec = form1::kControls[static_cast<std::size_t>(index)];
  const Widget& w = widgets_[static_cast<std::size_t>(index)];
  const Drawing d{item.hDC, item.rcItem, gdi_, dpi_};
  if (item.CtlType == ODT_STATIC) {
    const bool onSurface = spec.container == ControlId::Window;
    const COLORREF containerBack = onSurface ? 0 : Resolve(host_.form()[spec.container].backColour);
    DrawLabel(d, w, host_.form()[spec.id], onSurface, surface_, hwnd_, containerBack);
  } else if (item.CtlType == ODT_BUTTON) {
    DrawButton(d, w, host_.form()[spec.id], item.itemState);
  }
}

HBRUSH FormWindow::OnCtlColor(HDC dc, HWND control) {
  int index = IndexOf(control);
  if (index < 0) {
    // A drop-down list's own list and field windows speak for their combo box.
    for (std::size_t i = 0; i < form1::kControlCount && index < 0; ++i) {
      if (form1::kControls[i].kind != ControlKind::DropDownList) continue;
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      if (GetComboBoxInfo(widgets_[i].hwnd, &info) &&
          (info.hwndList == control || info.hwndItem == control)) {
        index = static_cast<int>(i);
      }
    }
  }
  if (index < 0) return nullptr;
  const platform::Control& c = host_.form()[form1::kControls[static_cast<std::size_t>(index)].id];
  // Black text on the system's window colour would vanish on a High Contrast scheme's black.
  const platform::ColourPair shown =
      platform::Readable(c.foreColour, c.backColour,
                         [](platform::Colour x) { return static_cast<std::uint32_t>(Resolve(x)); });
  const COLORREF back = Resolve(shown.back);
  SetTextColor(dc, Resolve(shown.fore));
  SetBkColor(dc, back);
  return gdi_.Brush(back);
}

void FormWindow::OnFramePaint(HWND frame) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(frame, &ps);
  RECT r;
  GetClientRect(frame, &r);
  DrawFrame(Drawing{dc, r, gdi_, dpi_}, widgets_[form1::Index(ControlId::TimeFrame)],
            host_.form()[ControlId::TimeFrame]);
  EndPaint(frame, &ps);
}

// ---- events, effects and sync ----

void FormWindow::Flush() {
  if (!hwnd_) return;
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
}

void FormWindow::ApplyWindow(const platform::Window& now, const host::WindowChange& change) {
  if (!hwnd_) return;
  if (change.caption) {
    SetWindowTextW(hwnd_, Widen(now.caption).c_str());
    // Under Wine the new caption is an X request that sits in a buffer until the thread next
    // waits, which comes after the controls' repaint, up to 20 ms later; a wait of no time sends
    // it now (and is a mere poll on Windows).
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
  }
  if (change.backColour) {
    surface_.Rebuild(hwnd_, client_, Resolve(now.backColour), picture_, dpi_, gdi_);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  if (change.windowState) {
    switch (now.windowState) {
      case platform::WindowState::Minimized:
        ::ShowWindow(hwnd_, SW_MINIMIZE);
        break;
      case platform::WindowState::Maximized:
        ::ShowWindow(hwnd_, SW_MAXIMIZE);
        break;
      case platform::WindowState::Normal:
        ::ShowWindow(hwnd_, SW_RESTORE);
        break;
    }
  }
}

bool FormWindow::ApplyControl(ControlId id, const platform::Control& c,
                              const host::ControlChange& change) {
  Widget& w = widgets_[form1::Index(id)];
  if (!w.hwnd) return false;  // below the client area, made once the window is on screen
  const form1::ControlSpec& spec = form1::Spec(id);
  const bool list = spec.kind == ControlKind::DropDownList;
  if (list && (change.itemsAdded || change.itemsCleared) && !onScreen_) return false;

  if (change.caption && !list) {
    w.display = DisplayText(c.caption);
    SetWindowTextW(w.hwnd, w.display.c_str());
    if (spec.kind == ControlKind::Label) AutoSize(w);
    InvalidateRect(w.hwnd, nullptr, FALSE);
  }
  if (change.enabled) {
    EnableWindow(w.hwnd, c.enabled);
  }
  if (change.visible) ::ShowWindow(w.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
  if (change.colours) InvalidateRect(w.hwnd, nullptr, TRUE);
  if (change.value) SendMessageW(w.hwnd, BM_SETCHECK, c.value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (list) {
    if (change.itemsCleared) SendMessageW(w.hwnd, CB_RESETCONTENT, 0, 0);
    for (std::size_t i = change.firstNewItem; change.itemsAdded && i < c.items.size(); ++i) {
      const std::wstring item = Widen(c.items[i]);
      SendMessageW(w.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    if (change.listIndex) {
      SendMessageW(w.hwnd, CB_SETCURSEL, static_cast<WPARAM>(c.listIndex), 0);
    }
  }
  return true;
}

std::optional<ControlId> FormWindow::FocusedControl() const {
  // While the window is not active its focus is the control it gets back on activation.
  HWND focus = GetFocus();
  if (!focus || !IsChild(hwnd_, focus)) focus = lastFocus_;
  const int index = IndexOf(focus);
  if (index < 0) return std::nullopt;
  return form1::kControls[static_cast<std::size_t>(index)].id;
}

void FormWindow::FocusControl(ControlId id) {
  HWND to = widgets_[form1::Index(id)].hwnd;
  if (!to) return;
  lastFocus_ = to;  // what the window gives the focus back to when it is next activated
  if (GetActiveWindow() == hwnd_) SetFocus(to);
}

int FormWindow::IndexOf(HWND control) const {
  for (std::size_t i = 0; i < widgets_.size(); ++i) {
    if (control && widgets_[i].hwnd == control) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace win32
