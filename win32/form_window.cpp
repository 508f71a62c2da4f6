// Form1 on the Win32 API: one small function per window message, instance data reached through the
// window, one sync after every handler, and the handler's effects after the sync.
#include "win32/form_window.h"

#include <exception>

#include "platform/runtime.h"
#include "win32/resource.h"
#include "win32/shell_command.h"
#include "win32/text.h"

namespace platform::win32 {
namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::Event;

// How long shutdown.exe may take to answer (it answers at once on a working seat), and how long the
// session may take to end after a shutdown began before it is forced, or given up on once forced.
constexpr DWORD kCommandBoundMs = 30000;
constexpr DWORD kSessionBoundMs = 30000;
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
  } catch (const RuntimeError& err) {
    Fail(RuntimeErrorMessage(err));
  } catch (const std::exception& err) {
    Fail(err.what());
  } catch (...) {
    Fail("Unexpected error");
  }
}

void FormWindow::Fail(const std::string& message) {
  ended_ = true;
  timer_.SetRunning(false, 0);
  if (hwnd_) {
    // What the handler set before the error stays on screen behind the box.
    Sync();
    Flush();
  }
  MessageBoxW(hwnd_, Widen(message).c_str(), L"Waktoria", MB_OK | MB_ICONERROR);
  ExitProcess(1);
}

// ---- window creation ----

bool FormWindow::RegisterClasses() {
  iconLarge_ =
      static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_WAKTORIA), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  iconSmall_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_WAKTORIA), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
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
  if (!picture_.Load(instance_, IDR_PICTURE, dpi_)) return false;

  const form1::PixelRect placed = form1::ToPixels(form1::kForm1Spec.client, dpi_);
  client_ = {placed.width, placed.height};
  RECT outer{0, 0, client_.cx, client_.cy};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // The stored position places the client area; elsewhere when the window would not fit there.
  int x = placed.left + outer.left;
  int y = placed.top + outer.top;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (x < work.left || y < work.top || x + width > work.right || y + height > work.bottom) {
    x = work.left + (work.right - work.left - width) / 2;
    y = work.top + (work.bottom - work.top - height) / 2;
  }

  caption_ = form_.window.caption;
  surfaceColour_ = form_.window.backColour;
  if (!CreateWindowExW(0, kFormWindowClass, Widen(caption_).c_str(), kWindowStyle, x, y, width,
                       height, nullptr, nullptr, instance_, this)) {
    return false;
  }
  timer_.Attach(hwnd_);

  // Load runs once the controls exist and before the window is first seen.
  Guarded([&] { return static_cast<LRESULT>(Dispatch(ControlId::Window, Event::Load)); });
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE)) SetFocus(first);
  // The painted window goes to the screen first, then what could not be seen or used before it.
  Flush();
  if (!MakeControls(true)) return false;
  onScreen_ = true;
  Sync();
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
    if (!CreateControl(spec, form_[spec.id], parent, instance_, dpi_, gdi_, this, w)) return false;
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
        Dispatch(spec.id, Event::Click);
        return;
      }
    }
    return;
  }
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(form1::kControlCount)) return;
  const form1::ControlSpec& spec = form1::kControls[static_cast<std::size_t>(index)];
  Widget& w = widgets_[static_cast<std::size_t>(index)];
  switch (spec.kind) {
    case ControlKind::DropDownList:
      if (code == CBN_SELCHANGE) {
        const int picked = static_cast<int>(SendMessageW(w.hwnd, CB_GETCURSEL, 0, 0));
        // A refused pick (a disabled list) leaves the form as it was: the list shows that again.
        if (!form1::PickListItem(form_, spec.id, picked)) {
          SendMessageW(w.hwnd, CB_SETCURSEL, static_cast<WPARAM>(form_[spec.id].listIndex), 0);
        }
        w.listIndex = form_[spec.id].listIndex;
      }
      break;
    case ControlKind::OptionButton:
      if (code == BN_CLICKED && SendMessageW(w.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        // Refused or not, the buttons then show the form's selection.
        form1::SelectOption(form_, spec.id);
        for (ControlId option :
             {ControlId::FirstOption, ControlId::SecondOption, ControlId::ReminderOption}) {
          Widget& ow = widgets_[form1::Index(option)];
          ow.value = form_[option].value;
          SendMessageW(ow.hwnd, BM_SETCHECK, ow.value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
      }
      break;
    case ControlKind::CommandButton:
      // An owner-drawn button reports a quick second click as a double click; it is a click all the
      // same.
      if (code == BN_CLICKED || code == BN_DOUBLECLICKED) Dispatch(spec.id, Event::Click);
      break;
    default:
      break;
  }
}

void FormWindow::OnTimer() {
  if (timer_.OnMessage()) Dispatch(ControlId::Timer, Event::Timer);
}

void FormWindow::OnClose() {
  // Once the program is ending (the end command being watched) a close does nothing.
  if (ended_ || Dispatch(ControlId::Window, Event::Unload) != 0) return;
  // The close goes ahead: no tick may run on the way out, however soon one falls due.
  ended_ = true;
  timer_.SetRunning(false, 0);
  DestroyWindow(hwnd_);
}

void FormWindow::OnEndSession(bool ending) {
  // Read by the end's waits; in a period's middle the system ends the program itself.
  session_ = ending ? Session::Ending : Session::EndCancelled;
}

void FormWindow::OnDestroy() {
  timer_.SetRunning(false, 0);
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
    windowState_ = WindowState::Minimized;
  else if (kind == SIZE_MAXIMIZED)
    windowState_ = WindowState::Maximized;
  else if (kind == SIZE_RESTORED)
    windowState_ = WindowState::Normal;
  else
    return;
  form_.window.windowState = windowState_;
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
  Dispatch(ControlId::Window, Event::MouseMove);
}

void FormWindow::OnOptionMouseMove(HWND option) {
  const int index = IndexOf(option);
  if (index >= 0) Dispatch(form1::kControls[static_cast<std::size_t>(index)].id, Event::MouseMove);
}

void FormWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const int index = static_cast<int>(item.CtlID) - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(form1::kControlCount)) return;
  const form1::ControlSpec& spec = form1::kControls[static_cast<std::size_t>(index)];
  const Widget& w = widgets_[static_cast<std::size_t>(index)];
  const Drawing d{item.hDC, item.rcItem, gdi_, dpi_};
  if (item.CtlType == ODT_STATIC) {
    const bool onSurface = spec.container == ControlId::Window;
    const COLORREF containerBack = onSurface ? 0 : Resolve(form_[spec.container].backColour);
    DrawLabel(d, w, form_[spec.id], onSurface, surface_, hwnd_, containerBack);
  } else if (item.CtlType == ODT_BUTTON) {
    DrawButton(d, w, form_[spec.id], item.itemState);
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
  const Control& c = form_[form1::kControls[static_cast<std::size_t>(index)].id];
  const COLORREF back = Resolve(c.backColour);
  SetTextColor(dc, Resolve(c.foreColour));
  SetBkColor(dc, back);
  return gdi_.Brush(back);
}

void FormWindow::OnFramePaint(HWND frame) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(frame, &ps);
  RECT r;
  GetClientRect(frame, &r);
  DrawFrame(Drawing{dc, r, gdi_, dpi_}, widgets_[form1::Index(ControlId::TimeFrame)],
            form_[ControlId::TimeFrame]);
  EndPaint(frame, &ps);
}

// ---- events, effects and sync ----

int FormWindow::Dispatch(ControlId source, Event event) {
  if (ended_) return 0;
  HWND focusBefore = GetFocus();
  const form1::Outcome outcome = form1::Raise(form_, source, event, services_);
  Sync();
  // A control that loses its Enabled while it has the focus hands the focus on, as on a form.
  if (focusBefore && IsChild(hwnd_, focusBefore) && !IsWindowEnabled(focusBefore) &&
      GetActiveWindow() == hwnd_) {
    if (HWND next = GetNextDlgTabItem(hwnd_, focusBefore, FALSE)) SetFocus(next);
  }
  CarryOut(outcome.effects, *this);
  return outcome.cancel;
}

void FormWindow::StopHandlers() {
  ended_ = true;
  timer_.SetRunning(false, 0);
}

template <class Done>
bool FormWindow::PumpUntil(HANDLE object, DWORD boundMs, Done done) {
  const ULONGLONG deadline = GetTickCount64() + boundMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;  // the end decides when the program ends
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done() || (object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0)) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjectsEx(object ? 1 : 0, object ? &object : nullptr,
                                static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

EndAnswer FormWindow::RunEndCommand(PowerOff form) {
  session_ = Session::Going;  // what was said before this command is not its answer
  const std::string_view commandLine = EndCommandLine(form);
  HANDLE process = services_.StartEndCommand(form);
  // The session may end before shutdown.exe does: then that is the answer.
  const bool answered =
      PumpUntil(process, kCommandBoundMs, [this] { return session_ == Session::Ending; });
  DWORD code = 0;
  const bool exited = answered && WaitForSingleObject(process, 0) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (session_ == Session::Ending) return {};
  if (!exited) {
    return {EndAnswer::Kind::Failed, "\"" + std::string(commandLine) + "\" did not finish within " +
                                         std::to_string(kCommandBoundMs / 1000) + " s."};
  }
  return AnswerFor(commandLine, code, SystemMessage(code));
}

SessionEnd FormWindow::AwaitSessionEnd() {
  PumpUntil(nullptr, kSessionBoundMs, [this] { return session_ != Session::Going; });
  switch (session_) {
    case Session::Ending:
      return {true, ""};
    case Session::EndCancelled:
      return {false, "The end of the session was cancelled: a program held it back."};
    case Session::Going:
      break;
  }
  return {false, "The session did not end within " + std::to_string(kSessionBoundMs / 1000) +
                     " s of the shutdown's start."};
}

void FormWindow::ReportEndFailure(std::string_view message) {
  services_.ReportEndFailure(message);
}

void FormWindow::End(int status) {
  services_.End(status);
}

void FormWindow::Flush() {
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
}

void FormWindow::Sync() {
  // The timer first, so that a schedule starts at the click; then the caption, which a static
  // control's immediate repaint on a new text would otherwise hold back by several milliseconds
  // each tick.
  const Control& t = form_[ControlId::Timer];
  if (!ended_) timer_.SetRunning(t.enabled && t.interval > 0, t.interval);
  SyncCaption();
  SyncWindow();
  for (const form1::ControlSpec& spec : form1::kControls) SyncControl(spec.id);
}

void FormWindow::SyncCaption() {
  if (form_.window.caption == caption_) return;
  caption_ = form_.window.caption;
  SetWindowTextW(hwnd_, Widen(caption_).c_str());
  // Under Wine the new caption is an X request that sits in a buffer until the thread next waits,
  // which was after the controls' repaint, up to 20 ms later; a wait of no time sends it now (and
  // is a mere poll on Windows).
  MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}

void FormWindow::SyncWindow() {
  const platform::Window& f = form_.window;
  if (f.backColour != surfaceColour_ || !surface_.built()) {
    surfaceColour_ = f.backColour;
    surface_.Rebuild(hwnd_, client_, Resolve(surfaceColour_), picture_, dpi_, gdi_);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  if (f.windowState != windowState_) {
    windowState_ = f.windowState;
    switch (windowState_) {
      case WindowState::Minimized:
        ShowWindow(hwnd_, SW_MINIMIZE);
        break;
      case WindowState::Maximized:
        ShowWindow(hwnd_, SW_MAXIMIZE);
        break;
      case WindowState::Normal:
        ShowWindow(hwnd_, SW_RESTORE);
        break;
    }
  }
}

void FormWindow::SyncControl(ControlId id) {
  const std::size_t index = form1::Index(id);
  Widget& w = widgets_[index];
  if (!w.hwnd) return;
  const Control& c = form_[id];
  const form1::ControlSpec& spec = form1::kControls[index];

  if (spec.kind != ControlKind::DropDownList && c.caption != w.caption) {
    w.caption = c.caption;
    w.display = DisplayText(c.caption);
    SetWindowTextW(w.hwnd, w.display.c_str());
    if (spec.kind == ControlKind::Label) AutoSize(w);
    InvalidateRect(w.hwnd, nullptr, FALSE);
  }
  if (c.enabled != w.enabled) {
    w.enabled = c.enabled;
    EnableWindow(w.hwnd, c.enabled);
  }
  if (c.visible != w.visible) {
    w.visible = c.visible;
    ShowWindow(w.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
  }
  if (c.foreColour != w.foreColour || c.backColour != w.backColour) {
    w.foreColour = c.foreColour;
    w.backColour = c.backColour;
    InvalidateRect(w.hwnd, nullptr, TRUE);
  }
  if (spec.kind == ControlKind::OptionButton && c.value != w.value) {
    w.value = c.value;
    SendMessageW(w.hwnd, BM_SETCHECK, c.value ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (spec.kind == ControlKind::DropDownList && onScreen_) {
    if (c.items.size() < w.items) {
      SendMessageW(w.hwnd, CB_RESETCONTENT, 0, 0);
      w.items = 0;
      w.listIndex = -1;
    }
    for (; w.items < c.items.size(); ++w.items) {
      std::wstring item = Widen(c.items[w.items]);
      SendMessageW(w.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    if (c.listIndex != w.listIndex) {
      w.listIndex = c.listIndex;
      SendMessageW(w.hwnd, CB_SETCURSEL, static_cast<WPARAM>(c.listIndex), 0);
    }
  }
}

int FormWindow::IndexOf(HWND control) const {
  for (std::size_t i = 0; i < widgets_.size(); ++i) {
    if (control && widgets_[i].hwnd == control) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace platform::win32
