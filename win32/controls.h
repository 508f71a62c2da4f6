// Form1's controls as Win32 controls: made from the control table, sized to their text, and drawn
// by the window where the system's own drawing would not look as the table says.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "form1/form1.h"
#include "platform/forms.h"
#include "win32/appearance.h"
#include "win32/surface.h"

namespace win32 {

// Child window ids: the control's index in the table, clear of IDOK and IDCANCEL, which the dialog
// manager sends.
inline constexpr int kFirstControlId = 100;

inline constexpr wchar_t kFrameClass[] = L"WaktoriaFrame";

// A native control and what the window draws it with.
struct Widget {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  HICON picture = nullptr;
  std::wstring display;  // the caption as drawn
};

// Makes the control of `spec` in `parent` as `now` says, with `self` (the window object) where the
// control needs to reach it. False if the system would not make it.
bool CreateControl(const form1::ControlSpec& spec, const platform::Control& now, HWND parent,
                   HINSTANCE instance, int dpi, GdiCache& gdi, void* self, Widget& w);

// A label takes the size of its text, where it stands.
void AutoSize(Widget& w);

struct Drawing {
  HDC dc;
  RECT area;
  GdiCache& gdi;
  int dpi;  // the drawing's own measures, design pixels in the code, scale with the window
};

// A label: its text over what lies behind it, the surface or its container's back colour.
void DrawLabel(const Drawing& d, const Widget& w, const platform::Control& c, bool onSurface,
               const Surface& surface, HWND window, COLORREF containerBack);

// A command button: its picture above its caption, raised or pushed, greyed when disabled.
void DrawButton(const Drawing& d, const Widget& w, const platform::Control& c, UINT state);

// A frame: its back colour, an etched border, and its caption breaking the border at the top left.
void DrawFrame(const Drawing& d, const Widget& w, const platform::Control& c);

// Frees what CreateControl made for the control beyond its window.
void DestroyWidget(Widget& w);

}  // namespace win32
