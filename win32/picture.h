// The window's picture, a GIF in the program's resources, decoded by the program itself and drawn
// at the window's scale with the key colour kept exact.
#pragma once

#include <windows.h>

#include "win32/gif.h"

namespace win32 {

class Picture {
 public:
  // Decodes the RCDATA resource for drawing at `dpi`; false when it is missing or damaged, or when
  // its size there is one PictureSizeAllowed refuses.
  bool Load(HINSTANCE instance, int resourceId, int dpi);

  // Its size at `dpi`: its pixels are design pixels (form1::kDesignDpi), placed as the twips of the
  // control table.
  SIZE SizeAt(int dpi) const;

  // A bitmap of the picture at `size` whose transparent pixels are exactly `background`; the
  // caller owns it. Nothing before a Load, nor for a size PictureSizeAllowed refuses.
  HBITMAP Compose(COLORREF background, SIZE size) const;

 private:
  IndexedImage image_;
};

}  // namespace win32
