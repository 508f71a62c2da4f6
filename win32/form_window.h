// Form1 as a Win32 window: controls made from the control table, window messages raised as Form1
// events, the controls brought in line with the Form1 after every handler, and a handler's effects
// carried out after it has returned.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "form1/form1.h"
#include "platform/effects.h"
#include "win32/appearance.h"
#include "win32/controls.h"
#include "win32/picture.h"
#include "win32/services.h"
#include "win32/surface.h"
#include "win32/tick_timer.h"

namespace platform::win32 {

// The window's class, by which a second start finds the running program's window.
inline constexpr wchar_t kFormWindowClass[] = L"WaktoriaForm";

class FormWindow final : private ServedWindow, private EffectRunner {
 public:
  explicit FormWindow(HINSTANCE instance);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  // Makes the window and its controls, runs Load, then shows the window. False if it could not be
  // made.
  bool Open(int showCommand);

  HWND Handle() const override { return hwnd_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  template <class F>
  LRESULT Guarded(F&& f);

  bool RegisterClasses();
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool OnCreate();
  // Makes the controls that the window shows (or, with `unseen`, those below its client area),
  // each in its place in the tab order.
  bool MakeControls(bool unseen);
  void OnCommand(int id, int code);
  void OnTimer();
  void OnClose();
  void OnEndSession(bool ending);
  void OnDestroy();
  void OnPaint();
  void OnSize(WPARAM kind);
  bool OnActivate(WPARAM state);
  void OnMouseMove();
  void OnOptionMouseMove(HWND option);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  HBRUSH OnCtlColor(HDC dc, HWND control);
  void OnFramePaint(HWND frame);

  // The dispatch boundary: raises a Form1 event, brings the controls in line, then carries out the
  // effects the handler asked for; returns the close request's cancel value.
  int Dispatch(form1::ControlId source, form1::Event event);
  // What the handler's effects take of this window (their order is the platform's CarryOut).
  void StopHandlers() override;
  void Flush() override;
  EndAnswer RunEndCommand(PowerOff form) override;
  SessionEnd AwaitSessionEnd() override;
  void ReportEndFailure(std::string_view message) override;
  [[noreturn]] void End(int status) override;
  // Dispatches this thread's messages, so that the window paints and answers the session's
  // questions, until `object` (if any) is signalled, done() is true, or `boundMs` has passed;
  // returns false in the last case.
  template <class Done>
  bool PumpUntil(HANDLE object, DWORD boundMs, Done done);
  // Reports a run-time error in front of what the handler left, then ends the program.
  [[noreturn]] void Fail(const std::string& message);

  void Sync();
  void SyncControl(form1::ControlId id);
  void SyncCaption();
  void SyncWindow();

  int IndexOf(HWND control) const;  // -1 for a window that is not one of the controls

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  form1::Form1 form_;
  Services services_{*this};
  GdiCache gdi_;
  Picture picture_;
  Surface surface_;
  Colour surfaceColour_;
  int dpi_ = 96;
  SIZE client_{0, 0};
  std::array<Widget, form1::kControlCount> widgets_;
  HICON iconLarge_ = nullptr;
  HICON iconSmall_ = nullptr;
  WNDPROC optionProc_ = nullptr;
  HWND lastFocus_ = nullptr;
  TickTimer timer_;
  bool ended_ = false;  // the program is ending: no handler may run any more
  // What the system has said of the session since the end command last started.
  enum class Session { Going, Ending, EndCancelled };
  Session session_ = Session::Going;
  // Once the window is first on screen the controls below its client area are made and the
  // native lists filled: neither can be seen or used before, and under Wine each drop-down list
  // costs a new X window, so that the first paint comes sooner.
  bool onScreen_ = false;

  std::string caption_;
  WindowState windowState_ = WindowState::Normal;
};

}  // namespace platform::win32
