// The one window: Form1's controls as Win32 controls, window messages raised as Form1 events, and
// the controls brought in line with Form1 after every handler.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/picture.h"
#include "platform/win32/services.h"
#include "platform/win32/tick_schedule.h"
#include "window/form1.h"

namespace win32 {

class MainWindow final : public WindowSource {
 public:
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes the window and its controls, runs Load, then shows the window. False if it could not be
  // made.
  bool Open(int showCommand);

  // Dispatches messages until the window is closed; returns the exit status.
  int Run();

  HWND Handle() const override { return hwnd_; }
  void ShowFinalState() override;
  void ShowCaption() override;

 private:
  // A native control and what it shows now, so that a sync changes only what the form changed.
  struct Widget {
    HWND hwnd = nullptr;
    HFONT font = nullptr;
    HICON picture = nullptr;
    std::wstring display;  // a label's caption as drawn
    std::string caption;
    bool enabled = true;
    bool visible = true;
    platform::Colour foreColour = 0;
    platform::Colour backColour = 0;
    bool value = false;
    std::size_t items = 0;
    int listIndex = -1;
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  template <class F>
  LRESULT Guarded(F&& f);

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool OnCreate();
  void OnCommand(int id, int code);
  void OnTimer();
  void OnClose();
  void OnDestroy();
  void OnPaint();
  void OnSize(WPARAM kind);
  bool OnActivate(WPARAM state);
  void OnMouseMove();
  void OnOptionMouseMove(HWND option);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  HBRUSH OnCtlColor(HDC dc, HWND control);
  void OnFramePaint(HWND frame);

  // Raises a Form1 event, then one sync; returns the close request's cancel value.
  int Dispatch(window::ControlId source, window::Event event);
  [[noreturn]] void Fail(const std::string& message);

  void Sync();
  void SyncControl(window::ControlId id);
  void SyncWindow();
  void SyncTimer();
  void ArmTimer();

  bool CreateControl(const window::ControlSpec& spec);
  void AutoSize(window::ControlId id);
  void RebuildSurface();
  void DrawLabel(const DRAWITEMSTRUCT& item, window::ControlId id);
  void DrawButton(const DRAWITEMSTRUCT& item, window::ControlId id);
  void PaintSurface(HDC dc, HWND child, const RECT& area);

  int Px(int twips) const;
  HFONT Font(const window::FontSpec& spec);
  HBRUSH Brush(COLORREF colour);
  int IndexOf(HWND control) const;  // -1 for a window that is not one of the controls

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  window::Form1 form_;
  Services services_{*this};
  Picture picture_;
  HBITMAP surface_ = nullptr;  // the client area's background: back colour under the picture
  platform::Colour surfaceColour_ = 0;
  int dpi_ = 96;
  SIZE client_{0, 0};
  std::array<Widget, window::kControlCount> widgets_;
  std::vector<std::pair<int, HFONT>> fonts_;  // by pixel height
  std::vector<std::pair<COLORREF, HBRUSH>> brushes_;
  HICON iconLarge_ = nullptr;
  HICON iconSmall_ = nullptr;
  WNDPROC optionProc_ = nullptr;
  HWND lastFocus_ = nullptr;

  std::string caption_;
  platform::WindowState windowState_ = platform::WindowState::Normal;
  bool timerRunning_ = false;
  TickSchedule schedule_;
};

}  // namespace win32
