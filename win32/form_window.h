// Form1 as a Win32 window: controls made from the control table, window messages fed to the host
// as the form's events and input, and the host's changes mapped to the controls.
#pragma once

#include <windows.h>

#include <array>
#include <optional>

#include "form1/form1.h"
#include "host/form_host.h"
#include "platform/effects.h"
#include "win32/appearance.h"
#include "win32/controls.h"
#include "win32/ending.h"
#include "win32/picture.h"
#include "win32/services.h"
#include "win32/surface.h"
#include "win32/tick_timer.h"

namespace win32 {

// The window's class, by which a second start finds the running program's window.
inline constexpr wchar_t kFormWindowClass[] = L"WaktoriaForm";

class FormWindow final : private ServedWindow, private host::FormBackend {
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

  // What the host takes of this window.
  bool ApplyControl(form1::ControlId id, const platform::Control& now,
                    const host::ControlChange& change) override;
  void ApplyWindow(const platform::Window& now, const host::WindowChange& change) override;
  std::optional<form1::ControlId> FocusedControl() const override;
  void FocusControl(form1::ControlId id) override;
  platform::TickSchedule::Micros Now() override { return SteadyNow(); }
  void TimerStarting() override { timer_.Starting(); }
  void ArmTimer(int delayMs) override { timer_.Arm(delayMs); }
  void StopTimer() override { timer_.Stop(); }
  void Flush() override;

  int IndexOf(HWND control) const;  // -1 for a window that is not one of the controls

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  Services services_{*this};
  Ending ending_{services_};
  host::FormHost host_{*this, services_, ending_};
  GdiCache gdi_;
  Picture picture_;
  Surface surface_;
  int dpi_ = form1::kDesignDpi;
  SIZE client_{0, 0};
  std::array<Widget, form1::kControlCount> widgets_;
  HICON iconLarge_ = nullptr;
  HICON iconSmall_ = nullptr;
  WNDPROC optionProc_ = nullptr;
  HWND lastFocus_ = nullptr;
  TickTimer timer_;
  // Once the window is first on screen the controls below its client area are made and the
  // native lists filled: neither can be seen or used before, and under Wine each drop-down list
  // costs a new X window, so that the first paint comes sooner.
  bool onScreen_ = false;
};

}  // namespace win32
