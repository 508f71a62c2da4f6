// Form1 on the Win32 API: one small function per window message, instance data reached through the
// window, and one sync after every handler.
#include "platform/win32/main_window.h"

#include <mmsystem.h>

#include <cmath>
#include <exception>
#include <string_view>

#include "platform/runtime.h"
#include "platform/win32/resource.h"
#include "platform/win32/text.h"

namespace win32 {
namespace {

using window::ControlId;
using window::ControlKind;
using window::Event;

constexpr wchar_t kWindowClass[] = L"WaktoriaForm";
constexpr wchar_t kFrameClass[] = L"WaktoriaFrame";
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog manager sends
constexpr UINT_PTR kTimerId = 1;
// No sizing border and no maximise box, so the user cannot drag the window to another size.
// WS_CLIPCHILDREN keeps the window's own painting off its controls.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr int kFrameTextLeft = 7;  // where a frame's caption starts, as group boxes draw it
constexpr int kDropDownRows = 8;
constexpr int kPictureSize = 32;

// A colour with the top bit set names a system colour by its low byte: 0x8000000F becomes
// GetSysColor(15), the button face. Any other value is already a COLORREF once its top byte is
// cleared.
COLORREF Resolve(platform::Colour colour) {
  if (colour & 0x80000000u) return GetSysColor(static_cast<int>(colour & 0xFFu));
  return colour & 0x00FFFFFFu;
}

// An unknown name gives 0, for which LoadImageW finds no icon; DrawButton then leaves the picture
// out.
int ResourceFor(std::string_view picture) {
  if (picture == "smile.ico") return IDI_SMILE;
  if (picture == "sad.ico") return IDI_SAD;
  return 0;
}

// Whole seconds and the remainder are converted apart, because count * 1000000 would overflow 64
// bits after a long uptime. With f = 10000000 and a count of 25000000: 2 * 1000000 + 5000000 *
// 1000000 / 10000000 = 2500000.
std::int64_t NowUs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  std::int64_t f = frequency.QuadPart;
  return count.QuadPart / f * 1000000 + count.QuadPart % f * 1000000 / f;
}

HWND ControlWindow(LPARAM lParam) {
  return reinterpret_cast<HWND>(lParam);
}

// Null until WM_NCCREATE has stored the pointer. A top-level window gets WM_GETMINMAXINFO before
// that, so the window procedures must test the result.
template <class T>
T* Self(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

// The widgets only borrow their fonts from fonts_, so those are freed once, there. The icons were
// loaded without LR_SHARED and therefore have to be destroyed here.
MainWindow::~MainWindow() {
  for (auto& [height, font] : fonts_) DeleteObject(font);
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
  for (Widget& w : widgets_) {
    if (w.picture) DestroyIcon(w.picture);
  }
  if (surface_) DeleteObject(surface_);
  if (iconLarge_) DestroyIcon(iconLarge_);
  if (iconSmall_) DestroyIcon(iconSmall_);
}

// Runs f and turns whatever it throws into a message and the end of the process. Fail does not
// come back, which is why the catch branches return no value.
template <class F>
LRESULT MainWindow::Guarded(F&& f) {
  // No exception may cross back into the system's code that called the window procedure.
  try {
    return f();
  } catch (const platform::RuntimeError& err) {
    Fail(platform::RuntimeErrorMessage(err));
  } catch (const std::exception& err) {
    Fail(err.what());
  } catch (...) {
    Fail("Unexpected error");
  }
}

// The timer is stopped first: the message box pumps messages itself, and further ticks would run
// handlers on a form whose last handler broke off halfway. hwnd_ is still null when the failure
// comes before the window exists.
void MainWindow::Fail(const std::string& message) {
  if (hwnd_) KillTimer(hwnd_, kTimerId);
  MessageBoxW(hwnd_, Widen(message).c_str(), L"Waktoria", MB_OK | MB_ICONERROR);
  ExitProcess(1);
}

// ---- window creation ----

bool MainWindow::Open(int showCommand) {
  // Read before anything else because Px, and with it each size and position below, depends on
  // dpi_.
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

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
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) return false;
  // The frame's class has to be registered before the main window is created, since the frame
  // itself is created during that call.
  WNDCLASSEXW frame{};
  frame.cbSize = sizeof frame;
  frame.lpfnWndProc = FrameProc;
  frame.hInstance = instance_;
  frame.hCursor = wc.hCursor;
  frame.lpszClassName = kFrameClass;
  if (!RegisterClassExW(&frame)) return false;

  // Loaded before the window is created, as WM_CREATE already composes the picture into the
  // surface.
  if (!picture_.Load(instance_, IDR_PICTURE)) return false;

  const window::TwipsRect& twips = window::kForm1Spec.client;
  client_ = {Px(twips.width), Px(twips.height)};
  // AdjustWindowRectEx grows a client rectangle at 0,0 outwards, so left and top come out
  // negative. With a border of 3 pixels outer.left is -3, and adding it to the client area's
  // position gives the window's own position.
  RECT outer{0, 0, client_.cx, client_.cy};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  // The stored position places the client area; elsewhere when the window would not fit there.
  int x = Px(twips.left) + outer.left;
  int y = Px(twips.top) + outer.top;
  // The work area is the primary screen without the taskbar. A window 400 wide that does not fit
  // at its stored place goes to (1280 - 400) / 2 = 440 on a work area from 0 to 1280.
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (x < work.left || y < work.top || x + width > work.right || y + height > work.bottom) {
    x = work.left + (work.right - work.left - width) / 2;
    y = work.top + (work.bottom - work.top - height) / 2;
  }

  // caption_ and surfaceColour_ record what the window shows, and the sync compares against them.
  // They must be set before CreateWindowExW, because WM_CREATE arrives inside that call and builds
  // the surface from surfaceColour_.
  caption_ = form_.window.caption;
  surfaceColour_ = form_.window.backColour;
  // The this pointer travels through lpCreateParams to WindowProc. If a control cannot be created,
  // OnCreate's false becomes -1 there, and this call returns null.
  if (!CreateWindowExW(0, kWindowClass, Widen(caption_).c_str(), kWindowStyle, x, y, width, height,
                       nullptr, nullptr, instance_, this)) {
    return false;
  }

  // Load runs once the controls exist and before the window is first seen.
  Guarded([&] { return static_cast<LRESULT>(Dispatch(ControlId::Form1, Event::Load)); });
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  // Chosen after Load has run, so a control that Load disabled or hid is passed over.
  if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE)) SetFocus(first);
  return true;
}

// Builds the surface, then the controls in the order of kControls, which is also their tab order
// within a parent. A timer has no window, so its widget keeps a null handle.
bool MainWindow::OnCreate() {
  RebuildSurface();
  for (const window::ControlSpec& spec : window::kControls) {
    if (spec.kind != ControlKind::Timer && !CreateControl(spec)) return false;
  }
  return true;
}

// Creates one control's window from its spec and the form's present state, and notes in the widget
// what the window was given, so that SyncControl can later send just the differences. A container
// must stand before its contents in kControls: the parent's handle is read from its widget, and a
// child window cannot be created without one.
bool MainWindow::CreateControl(const window::ControlSpec& spec) {
  // One index serves kControls, form_.controls and widgets_ alike, and the window's control id is
  // that index plus kFirstControlId.
  std::size_t index = window::Index(spec.id);
  Widget& w = widgets_[index];
  const platform::Control& c = form_.controls[index];
  const wchar_t* cls = L"STATIC";
  DWORD style = WS_CHILD;
  DWORD exStyle = 0;
  int height = Px(spec.rect.height);
  switch (spec.kind) {
    case ControlKind::Label:
      // Drawn by the window, over whatever lies behind it; it takes the mouse as a label does.
      style |= SS_OWNERDRAW | SS_NOTIFY;
      break;
    case ControlKind::DropDownList:
      cls = L"COMBOBOX";
      style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP;
      break;
    case ControlKind::OptionButton:
      cls = L"BUTTON";
      style |= BS_AUTORADIOBUTTON | WS_TABSTOP;
      // WS_GROUP on the first option starts the group in which automatic radio buttons clear one
      // another. The next control with WS_GROUP ends it, so the options must be created one after
      // another.
      if (spec.id == ControlId::Option1) style |= WS_GROUP;
      break;
    case ControlKind::CommandButton:
      cls = L"BUTTON";
      style |= BS_OWNERDRAW | WS_TABSTOP | WS_GROUP;
      w.picture =
          static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(ResourceFor(spec.picture)),
                                        IMAGE_ICON, kPictureSize, kPictureSize, 0));
      break;
    case ControlKind::Frame:
      cls = kFrameClass;
      style |= WS_GROUP | WS_CLIPCHILDREN;
      // Lets the dialog manager step into the frame, so that Tab and the arrow keys reach the
      // controls inside it.
      exStyle |= WS_EX_CONTROLPARENT;
      break;
    case ControlKind::Timer:
      return true;
  }
  if (c.visible) style |= WS_VISIBLE;
  if (!c.enabled) style |= WS_DISABLED;

  HWND parent =
      spec.container == ControlId::Form1 ? hwnd_ : widgets_[window::Index(spec.container)].hwnd;
  // caption keeps the form's own text for comparing; display is the converted text that is
  // measured and drawn.
  w.caption = c.caption;
  w.display = DisplayText(c.caption);
  w.hwnd = CreateWindowExW(exStyle, cls, w.display.c_str(), style, Px(spec.rect.left),
                           Px(spec.rect.top), Px(spec.rect.width), height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)),
                           instance_, this);
  if (!w.hwnd) return false;
  w.font = Font(spec.font);
  SendMessageW(w.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
  w.enabled = c.enabled;
  w.visible = c.visible;
  w.foreColour = c.foreColour;
  w.backColour = c.backColour;

  if (spec.kind == ControlKind::DropDownList) {
    // A combo box's window height includes its drop-down list; the field's height follows the font.
    RECT field;
    // With a field 21 pixels high and items of 13, the height becomes 21 + 8 * 13 + 2 = 127.
    GetWindowRect(w.hwnd, &field);
    int itemHeight = static_cast<int>(SendMessageW(w.hwnd, CB_GETITEMHEIGHT, 0, 0));
    SetWindowPos(w.hwnd, nullptr, 0, 0, Px(spec.rect.width),
                 field.bottom - field.top + kDropDownRows * itemHeight + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (spec.kind == ControlKind::OptionButton) {
    // The pointer is stored before the procedure is replaced, because OptionProc reads it at its
    // first message. The option buttons share one window class, so a single optionProc_ holds the
    // original procedure for them.
    SetWindowLongPtrW(w.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    optionProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OptionProc)));
  }
  // Needs the font and display text set above; the measured size replaces the one from the spec.
  if (spec.kind == ControlKind::Label) AutoSize(spec.id);
  return true;
}

// ---- window procedures ----

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // hwnd_ is set here and not from CreateWindowExW's result, because WM_CREATE arrives before
    // that call returns and creates the controls as children of hwnd_.
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  MainWindow* self = Self<MainWindow>(hwnd);
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Guarded([&] { return self->OnMessage(message, wParam, lParam); });
}

// The frame is the parent of the controls inside it, so their notifications come here first. Those
// the window handles are passed on; without that, clicks, colours and owner drawing inside the
// frame would be lost.
LRESULT CALLBACK MainWindow::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  MainWindow* self = Self<MainWindow>(hwnd);
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    // OnFramePaint fills the whole client area, so erasing first would only flicker.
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

// Looks at mouse moves on an option button, which do not reach the form by themselves, then hands
// each message to the button's original procedure, which still does the clicking and drawing.
LRESULT CALLBACK MainWindow::OptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindow* self = Self<MainWindow>(hwnd);
  if (message == WM_MOUSEMOVE) {
    self->Guarded([&] {
      self->OnOptionMouseMove(hwnd);
      return LRESULT{0};
    });
  }
  return CallWindowProcW(self->optionProc_, hwnd, message, wParam, lParam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // -1 from WM_CREATE makes Windows destroy the window and CreateWindowExW return null.
      return OnCreate() ? 0 : -1;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kTimerId) OnTimer();
      return 0;
    case WM_CLOSE:
      OnClose();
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
      // DefWindowProcW would put the focus on the window itself, so it is skipped once OnActivate
      // has given the focus back to a control.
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
      // Without a brush the message falls through to DefWindowProcW, which supplies the system's
      // colours.
      if (HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wParam), ControlWindow(lParam))) {
        return reinterpret_cast<LRESULT>(brush);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// ---- messages ----

void MainWindow::OnCommand(int id, int code) {
  if (id == IDOK) {
    // Enter, which the dialog manager reports as IDOK because owner-drawn buttons are never the
    // default: it presses the focused command button, as Space does.
    HWND focus = GetFocus();
    for (const window::ControlSpec& spec : window::kControls) {
      if (spec.kind == ControlKind::CommandButton && focus &&
          widgets_[window::Index(spec.id)].hwnd == focus && IsWindowEnabled(focus)) {
        Dispatch(spec.id, Event::Click);
        return;
      }
    }
    // Enter while something other than an enabled command button has the focus does nothing.
    return;
  }
  // Id 103 is index 3. IDCANCEL, which Escape sends, is 2 and becomes -98, so the range check
  // drops it.
  int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(window::kControlCount)) return;
  const window::ControlSpec& spec = window::kControls[static_cast<std::size_t>(index)];
  platform::Control& c = form_.controls[static_cast<std::size_t>(index)];
  Widget& w = widgets_[static_cast<std::size_t>(index)];
  switch (spec.kind) {
    case ControlKind::DropDownList:
      if (code == CBN_SELCHANGE) {
        // The form and the widget both take the new index, so the next sync finds no difference
        // and does not set the selection again. With nothing selected CB_GETCURSEL gives -1, and
        // the text becomes empty.
        int picked = static_cast<int>(SendMessageW(w.hwnd, CB_GETCURSEL, 0, 0));
        c.listIndex = picked;
        c.text = picked >= 0 && static_cast<std::size_t>(picked) < c.items.size()
                     ? c.items[static_cast<std::size_t>(picked)]
                     : std::string();
        w.listIndex = picked;
      }
      break;
    case ControlKind::OptionButton:
      if (code == BN_CLICKED) {
        // One group: the click leaves exactly the clicked button selected.
        for (ControlId option : {ControlId::Option1, ControlId::Option2, ControlId::Option3}) {
          Widget& ow = widgets_[window::Index(option)];
          // The automatic radio button has already moved the check mark when BN_CLICKED arrives,
          // so reading each button back gives the finished state. Widget and form are set together
          // to keep the sync quiet.
          ow.value = SendMessageW(ow.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
          form_[option].value = ow.value;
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

void MainWindow::OnTimer() {
  // KillTimer does not remove a WM_TIMER that is already in the queue, so one can still arrive
  // after the timer was stopped.
  if (!timerRunning_) {
    KillTimer(hwnd_, kTimerId);
    return;
  }
  bool due = schedule_.Fire(NowUs());
  // Armed before the handler runs: if the handler disables the timer, the sync after it kills this
  // new delay. Arming afterwards would start a stopped timer again.
  ArmTimer();
  // A wake-up that comes too early raises no event; the delay just armed covers the rest.
  if (due) Dispatch(ControlId::Timer1, Event::Timer);
}

// A handler that sets a nonzero cancel value keeps the window open; 0 lets it be destroyed, which
// leads on to OnDestroy.
void MainWindow::OnClose() {
  if (Dispatch(ControlId::Form1, Event::Unload) == 0) DestroyWindow(hwnd_);
}

void MainWindow::OnDestroy() {
  // Closing with the timer running skips SyncTimer, so the timeEndPeriod that each timeBeginPeriod
  // needs is called here. Clearing timerRunning_ keeps it from being called twice.
  if (timerRunning_) {
    KillTimer(hwnd_, kTimerId);
    timeEndPeriod(1);
    timerRunning_ = false;
  }
  // Makes GetMessageW return 0, which ends the loop in Run.
  PostQuitMessage(0);
}

void MainWindow::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  PaintSurface(dc, hwnd_, ps.rcPaint);
  EndPaint(hwnd_, &ps);
}

void MainWindow::OnSize(WPARAM kind) {
  // The user minimising or restoring the window changes its WindowState as the code would.
  if (kind == SIZE_MINIMIZED)
    windowState_ = platform::WindowState::Minimized;
  else if (kind == SIZE_MAXIMIZED)
    windowState_ = platform::WindowState::Maximized;
  else if (kind == SIZE_RESTORED)
    windowState_ = platform::WindowState::Normal;
  else
    return;
  // With form and windowState_ equal, SyncWindow does not answer the user's change with a
  // ShowWindow of its own.
  form_.window.windowState = windowState_;
}

bool MainWindow::OnActivate(WPARAM state) {
  // Keyboard focus comes back to the control that had it, as in a dialog.
  if (LOWORD(state) == WA_INACTIVE) {
    // While the window is being deactivated the focus has not moved yet, so it can still be read.
    // IsChild also accepts controls nested in the frame.
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
    return false;
  }
  // The remembered control may have been disabled or destroyed in the meantime; then the caller
  // falls back on the default handling.
  if (lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)) {
    SetFocus(lastFocus_);
    return true;
  }
  return false;
}

void MainWindow::OnMouseMove() {
  Dispatch(ControlId::Form1, Event::MouseMove);
}

void MainWindow::OnOptionMouseMove(HWND option) {
  int index = IndexOf(option);
  if (index >= 0) Dispatch(window::kControls[static_cast<std::size_t>(index)].id, Event::MouseMove);
}

// Owner-drawn items come from two kinds of control, told apart by CtlType: labels are static
// controls and command buttons are buttons. CtlID is the same offset index as in OnCommand.
void MainWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
  int index = static_cast<int>(item.CtlID) - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(window::kControlCount)) return;
  ControlId id = window::kControls[static_cast<std::size_t>(index)].id;
  if (item.CtlType == ODT_STATIC)
    DrawLabel(item, id);
  else if (item.CtlType == ODT_BUTTON)
    DrawButton(item, id);
}

// Sets the text colours on the control's DC and returns the brush for its background. The brush
// stays in the brushes_ cache, since Windows does not free what this message returns; null means
// that the window is none of the form's controls.
HBRUSH MainWindow::OnCtlColor(HDC dc, HWND control) {
  int index = IndexOf(control);
  if (index < 0) {
    // A drop-down list's own list and field windows speak for their combo box.
    for (std::size_t i = 0; i < window::kControlCount && index < 0; ++i) {
      if (window::kControls[i].kind != ControlKind::DropDownList) continue;
      // cbSize must be filled in, or GetComboBoxInfo fails.
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      if (GetComboBoxInfo(widgets_[i].hwnd, &info) &&
          (info.hwndList == control || info.hwndItem == control)) {
        index = static_cast<int>(i);
      }
    }
  }
  if (index < 0) return nullptr;
  const platform::Control& c = form_.controls[static_cast<std::size_t>(index)];
  COLORREF back = Resolve(c.backColour);
  SetTextColor(dc, Resolve(c.foreColour));
  SetBkColor(dc, back);
  return Brush(back);
}

void MainWindow::OnFramePaint(HWND frame) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(frame, &ps);
  const platform::Control& c = form_[ControlId::Frame1];
  const Widget& w = widgets_[window::Index(ControlId::Frame1)];
  RECT r;
  GetClientRect(frame, &r);
  COLORREF back = Resolve(c.backColour);
  FillRect(dc, &r, Brush(back));
  HGDIOBJ oldFont = SelectObject(dc, w.font);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  RECT border = r;
  // The etched edge starts half a text line down, so that it runs through the middle of the
  // caption: a text height of 13 moves it down by 6.
  border.top += tm.tmHeight / 2;
  DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
  std::wstring text = DisplayText(c.caption);
  if (!text.empty()) {
    // The opaque background wipes out the stretch of edge behind the caption, so the edge has to
    // be drawn first.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    SetTextColor(dc, Resolve(c.foreColour));
    RECT t{kFrameTextLeft, 0, r.right - kFrameTextLeft, tm.tmHeight};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  // The DC gets its old font back before EndPaint, because w.font belongs to the cache and goes on
  // being used.
  SelectObject(dc, oldFont);
  EndPaint(frame, &ps);
}

// ---- events and sync ----

int MainWindow::Dispatch(ControlId source, Event event) {
  // Read before the handler runs: the sync may disable this very control, and only the earlier
  // value tells that it had the focus.
  HWND focusBefore = GetFocus();
  // The handler changes just the form's data; the windows follow in Sync. The result matters for
  // Unload, where OnClose tests it.
  int cancel = window::Raise(form_, source, event, services_);
  Sync();
  // A control that loses its Enabled while it has the focus hands the focus on, as on a form.
  if (focusBefore && IsChild(hwnd_, focusBefore) && !IsWindowEnabled(focusBefore) &&
      GetActiveWindow() == hwnd_) {
    if (HWND next = GetNextDlgTabItem(hwnd_, focusBefore, FALSE)) SetFocus(next);
  }
  return cancel;
}

void MainWindow::Sync() {
  // The timer first, so that a schedule starts at the click; then the caption, which a static
  // control's immediate repaint on a new text would otherwise hold back by several milliseconds
  // each tick.
  SyncTimer();
  SyncWindow();
  for (const window::ControlSpec& spec : window::kControls) SyncControl(spec.id);
}

// Brings the windows up to date and paints at once: RDW_UPDATENOW sends the pending WM_PAINT
// messages before returning, and GdiFlush pushes out the drawing calls that GDI still holds in its
// batch.
void MainWindow::ShowFinalState() {
  Sync();
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
}

// Compares the form's control with the widget's record of what Windows was last told, and sends
// only what differs. Each branch updates the record before or along with its call; a new property
// that can change at run time needs a field in Widget and a branch here.
void MainWindow::SyncControl(ControlId id) {
  std::size_t index = window::Index(id);
  Widget& w = widgets_[index];
  // True of the timer, which SyncTimer looks after.
  if (!w.hwnd) return;
  const platform::Control& c = form_.controls[index];
  const window::ControlSpec& spec = window::kControls[index];

  if (spec.kind != ControlKind::DropDownList && c.caption != w.caption) {
    w.caption = c.caption;
    w.display = DisplayText(c.caption);
    SetWindowTextW(w.hwnd, w.display.c_str());
    // The new text needs a new size before it is drawn again, or it would be cut off at the old
    // one.
    if (spec.kind == ControlKind::Label) AutoSize(id);
    InvalidateRect(w.hwnd, nullptr, FALSE);
  }
  if (c.enabled != w.enabled) {
    w.enabled = c.enabled;
    EnableWindow(w.hwnd, c.enabled);
  }
  if (c.visible != w.visible) {
    w.visible = c.visible;
    // SW_SHOWNA shows the control without activating it, so the focus stays where it is.
    ShowWindow(w.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
  }
  if (c.foreColour != w.foreColour || c.backColour != w.backColour) {
    w.foreColour = c.foreColour;
    w.backColour = c.backColour;
    InvalidateRect(w.hwnd, nullptr, TRUE);
  }
  if (spec.kind == ControlKind::OptionButton && c.value != w.value) {
    w.value = c.value;
    // BM_SETCHECK changes this button alone and sends no BN_CLICKED, so the sync does not come
    // back through OnCommand.
    SendMessageW(w.hwnd, BM_SETCHECK, c.value ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (spec.kind == ControlKind::DropDownList) {
    // The number of items is what is compared. Fewer than before empties the list and adds them
    // afresh; growing from 3 to 5 sends just items 3 and 4.
    if (c.items.size() < w.items) {
      SendMessageW(w.hwnd, CB_RESETCONTENT, 0, 0);
      w.items = 0;
      // CB_RESETCONTENT also drops the selection, so the record has to say -1 for the comparison
      // below to set it again.
      w.listIndex = -1;
    }
    for (; w.items < c.items.size(); ++w.items) {
      std::wstring item = Widen(c.items[w.items]);
      SendMessageW(w.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    // Comes after the items, since CB_SETCURSEL fails for an index not yet in the list. An index
    // of -1 clears the selection, and no CBN_SELCHANGE is sent for either.
    if (c.listIndex != w.listIndex) {
      w.listIndex = c.listIndex;
      SendMessageW(w.hwnd, CB_SETCURSEL, static_cast<WPARAM>(c.listIndex), 0);
    }
  }
}

void MainWindow::ShowCaption() {
  const platform::Window& f = form_.window;
  // Most syncs leave the caption alone, and this return spares them the window call and the poll
  // below.
  if (f.caption == caption_) return;
  caption_ = f.caption;
  SetWindowTextW(hwnd_, Widen(caption_).c_str());
  // Under Wine the new caption is an X request that sits in a buffer until the thread next waits,
  // which was after the controls' repaint, up to 20 ms later; a wait of no time sends it now (and
  // is a mere poll on Windows).
  MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}

void MainWindow::SyncWindow() {
  const platform::Window& f = form_.window;
  ShowCaption();
  if (f.backColour != surfaceColour_) {
    surfaceColour_ = f.backColour;
    // The surface has the background colour baked in around and behind the picture, so it is
    // rebuilt before the repaint. The children are included because labels on the form copy their
    // background from it.
    RebuildSurface();
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  if (f.windowState != windowState_) {
    // Recorded before ShowWindow, which sends WM_SIZE before it returns: OnSize then runs in the
    // middle of this call and writes the same state back.
    windowState_ = f.windowState;
    switch (windowState_) {
      case platform::WindowState::Minimized:
        ShowWindow(hwnd_, SW_MINIMIZE);
        break;
      case platform::WindowState::Maximized:
        ShowWindow(hwnd_, SW_MAXIMIZE);
        break;
      case platform::WindowState::Normal:
        ShowWindow(hwnd_, SW_RESTORE);
        break;
    }
  }
}

void MainWindow::SyncTimer() {
  const platform::Control& t = form_[ControlId::Timer1];
  // An interval of zero or less counts as stopped, even while the timer is enabled.
  bool wanted = t.enabled && t.interval > 0;
  // Only a change between running and stopped acts here, so syncs during a running period leave
  // its schedule and its armed delay alone.
  if (wanted == timerRunning_) return;
  timerRunning_ = wanted;
  if (wanted) {
    // Timer messages come on the system's clock tick unless asked for finer; a fresh schedule each
    // time.
    timeBeginPeriod(1);
    // The schedule must be started before ArmTimer, which takes its delay from it.
    schedule_.Start(NowUs(), t.interval);
    ArmTimer();
  } else {
    KillTimer(hwnd_, kTimerId);
    timeEndPeriod(1);
  }
}

void MainWindow::ArmTimer() {
  // A one-shot delay to the next absolute due time, armed again at every message: no creep.
  SetTimer(hwnd_, kTimerId, schedule_.DelayMs(NowUs()), nullptr);
}

// ---- drawing ----

void MainWindow::AutoSize(ControlId id) {
  Widget& w = widgets_[window::Index(id)];
  HDC dc = GetDC(w.hwnd);
  HGDIOBJ old = SelectObject(dc, w.font);
  RECT r{0, 0, 0, 0};
  // DrawTextW measures an empty text as having no height, so the label keeps the height of one
  // line and a width of zero.
  if (w.display.empty()) {
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    r.bottom = tm.tmHeight;
  } else {
    // DT_CALCRECT only measures: it widens r to the longest line and extends it to the height of
    // the lines together. The other flags match those in DrawLabel, so the text fits when drawn.
    DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &r,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  ReleaseDC(w.hwnd, dc);
  SetWindowPos(w.hwnd, nullptr, 0, 0, r.right, r.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws the form's background once into a bitmap, the colour first and the picture at the top left
// over it. The paint code then copies from that bitmap, for the form itself and for the labels
// lying on it.
void MainWindow::RebuildSurface() {
  HDC screen = GetDC(hwnd_);
  HDC mem = CreateCompatibleDC(screen);
  // Made from the window's DC and not from mem: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would be monochrome too.
  HBITMAP surface = CreateCompatibleBitmap(screen, client_.cx, client_.cy);
  HGDIOBJ oldSurface = SelectObject(mem, surface);
  COLORREF back = Resolve(surfaceColour_);
  RECT all{0, 0, client_.cx, client_.cy};
  FillRect(mem, &all, Brush(back));
  // Compose takes the background colour to place the picture on. The bitmap it returns is freed
  // here after copying; with null the surface stays plain.
  if (HBITMAP picture = picture_.Compose(back)) {
    HDC pictureDc = CreateCompatibleDC(screen);
    HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
    BitBlt(mem, 0, 0, picture_.Width(), picture_.Height(), pictureDc, 0, 0, SRCCOPY);
    SelectObject(pictureDc, oldPicture);
    DeleteDC(pictureDc);
    DeleteObject(picture);
  }
  // A bitmap can be selected into one DC at a time, so the surface must be released here before
  // PaintSurface can select it.
  SelectObject(mem, oldSurface);
  DeleteDC(mem);
  ReleaseDC(hwnd_, screen);
  // The old surface is freed only after the new one is finished, and surface_ then owns the new
  // one.
  if (surface_) DeleteObject(surface_);
  surface_ = surface;
}

void MainWindow::PaintSurface(HDC dc, HWND child, const RECT& area) {
  // area is in child's coordinates; the surface is in the window's client coordinates.
  POINT origin{0, 0};
  // For a label at 20,30 the origin becomes 20,30, so its own pixel 0,0 is copied from the
  // surface's 20,30. Adding the origin leads to the surface, subtracting it leads back.
  MapWindowPoints(child, hwnd_, &origin, 1);
  // Covers what lies beyond the surface, for instance when the window is maximised and its client
  // area is larger than client_.
  FillRect(dc, &area, Brush(Resolve(surfaceColour_)));
  RECT src{area.left + origin.x, area.top + origin.y, area.right + origin.x,
           area.bottom + origin.y};
  RECT bounds{0, 0, client_.cx, client_.cy};
  RECT part;
  // IntersectRect gives false when the area lies wholly outside the surface, and then the plain
  // colour is enough.
  if (!surface_ || !IntersectRect(&part, &src, &bounds)) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, surface_);
  BitBlt(dc, part.left - origin.x, part.top - origin.y, part.right - part.left,
         part.bottom - part.top, mem, part.left, part.top, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void MainWindow::DrawLabel(const DRAWITEMSTRUCT& item, ControlId id) {
  const window::ControlSpec& spec = window::Spec(id);
  const platform::Control& c = form_[id];
  const Widget& w = widgets_[window::Index(id)];
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  // A label has no background of its own: what lies behind it shows through.
  if (spec.backColour) {
    FillRect(dc, &r, Brush(Resolve(c.backColour)));
  } else if (spec.container == ControlId::Form1) {
    // The label's own window is passed, so that the part of the surface directly behind it is
    // copied and the picture runs on without a seam.
    PaintSurface(dc, item.hwndItem, r);
  } else {
    FillRect(dc, &r, Brush(Resolve(form_[spec.container].backColour)));
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, c.enabled ? Resolve(c.foreColour) : GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(dc, w.font);
  DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &r, DT_LEFT | DT_NOPREFIX);
  SelectObject(dc, old);
}

// Draws the whole button from the item's state, working inwards: face, outline, edge, picture,
// caption and focus rectangle. The outline shrinks r, and the later steps measure from the smaller
// rectangle.
void MainWindow::DrawButton(const DRAWITEMSTRUCT& item, ControlId id) {
  const platform::Control& c = form_[id];
  const Widget& w = widgets_[window::Index(id)];
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  bool pushed = item.itemState & ODS_SELECTED;
  bool disabled = item.itemState & ODS_DISABLED;
  bool focused = item.itemState & ODS_FOCUS;

  FillRect(dc, &r, Brush(Resolve(c.backColour)));
  if (focused) {
    // The button with the focus is the default one: a dark outline round the raised edge.
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // A pressed button moves its picture and caption one pixel right and down.
  int shift = pushed ? 1 : 0;

  HGDIOBJ old = SelectObject(dc, w.font);
  // Only the height of this measurement is used; the width is left to DT_CENTER when the caption
  // is drawn.
  RECT text{0, 0, r.right - r.left, 0};
  DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &text,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  int textHeight = text.bottom - text.top;
  // The picture above the caption, the two centred together.
  int top = r.top + (r.bottom - r.top - kPictureSize - textHeight) / 2 + shift;
  // In a rectangle 80 wide and 60 high with a text height of 13, the picture starts at (80 - 32) /
  // 2 = 24 across and (60 - 32 - 13) / 2 = 7 down, one more each when pressed.
  int left = r.left + (r.right - r.left - kPictureSize) / 2 + shift;
  if (w.picture) {
    if (disabled) {
      DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(w.picture), 0, left, top,
                 kPictureSize, kPictureSize, DST_ICON | DSS_DISABLED);
    } else {
      DrawIconEx(dc, left, top, w.picture, kPictureSize, kPictureSize, 0, nullptr, DI_NORMAL);
    }
  }
  RECT caption{r.left + shift, top + kPictureSize, r.right + shift,
               top + kPictureSize + textHeight};
  SetBkMode(dc, TRANSPARENT);
  UINT format = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (disabled) {
    // Engraved, as the system draws a disabled caption.
    RECT light = caption;
    // The light copy lies one pixel right and down and is drawn first; the grey text then goes
    // over it, leaving a bright rim.
    OffsetRect(&light, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &light, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, Resolve(c.foreColour));
  }
  DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &caption, format);
  SelectObject(dc, old);

  // Comes last, because DrawFocusRect inverts what is already there. With the outline's pixel it
  // sits 4 pixels inside the button's bounds.
  if (focused) {
    RECT f = r;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

// ---- resources ----

int MainWindow::Px(int twips) const {
  // The vertical resolution read in Open serves both directions, so shapes keep their proportions.
  return window::TwipsToPixels(twips, dpi_);
}

HFONT MainWindow::Font(const window::FontSpec& spec) {
  // A negative height asks CreateFontW for the size of the characters without the internal
  // leading, which is how point sizes are meant. At 96 dpi, 8.25 points give 8.25 * 96 / 72 = 11,
  // so -11.
  int height = -static_cast<int>(std::lround(spec.points * dpi_ / 72.0));
  for (auto& [h, font] : fonts_) {
    if (h == height) return font;
  }
  std::wstring face = Widen(spec.face);
  HFONT font =
      CreateFontW(height, 0, 0, 0, spec.weight, spec.italic, spec.underline, FALSE,
                  static_cast<DWORD>(spec.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
  // The cache owns the font until the destructor runs; callers select it but must not delete it.
  fonts_.emplace_back(height, font);
  return font;
}

// One brush for each colour, made at first use and kept until the destructor. Callers must not
// delete it, since painting and OnCtlColor hand out the same handle again and again.
HBRUSH MainWindow::Brush(COLORREF colour) {
  for (auto& [c, brush] : brushes_) {
    if (c == colour) return brush;
  }
  HBRUSH brush = CreateSolidBrush(colour);
  brushes_.emplace_back(colour, brush);
  return brush;
}

int MainWindow::IndexOf(HWND control) const {
  for (std::size_t i = 0; i < widgets_.size(); ++i) {
    // The timer's widget has a null handle, so without the first test a null control would be
    // taken for the timer.
    if (control && widgets_[i].hwnd == control) return static_cast<int>(i);
  }
  return -1;
}

// ---- the loop ----

int MainWindow::Run() {
  MSG msg{};
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with 0 ends the loop in both
  // cases.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // This call also turns Enter into the IDOK command that OnCommand handles. A message it has
    // taken must not be dispatched a second time.
    if (IsDialogMessageW(hwnd_, &msg)) continue;  // Tab and the arrow keys move the focus
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // After WM_QUIT this is the value given to PostQuitMessage, here 0.
  return static_cast<int>(msg.wParam);
}

}  // namespace win32
