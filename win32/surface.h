// The client area's background: the window's back colour with the picture over it, drawn once for
// each colour and copied to whatever needs what lies behind it.
#pragma once

#include <windows.h>

#include "win32/appearance.h"
#include "win32/picture.h"

namespace win32 {

class Surface {
 public:
  Surface() = default;
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Draws the surface afresh for a client area of `size` in `back`, the picture at `dpi`.
  void Rebuild(HWND window, SIZE size, COLORREF back, const Picture& picture, int dpi,
               GdiCache& gdi);

  // Paints `area` of `child` (in the child's coordinates; the window itself as child paints its
  // own) with the part of the surface that lies behind it.
  void Paint(HDC dc, HWND window, HWND child, const RECT& area, GdiCache& gdi) const;

 private:
  HBITMAP bitmap_ = nullptr;
  COLORREF back_ = 0;
  SIZE size_{0, 0};
};

}  // namespace win32
