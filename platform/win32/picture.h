// The window's picture, a GIF in the program's resources, decoded by the system's GDI+.
#pragma once

#include <objidl.h>
#include <windows.h>

namespace platform::win32 {

class Picture {
 public:
  Picture() = default;
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Starts GDI+ and decodes the RCDATA resource; false when either fails.
  bool Load(HINSTANCE instance, int resourceId);

  // A bitmap of the picture whose transparent pixels show background (a COLORREF); the caller owns
  // it.
  HBITMAP Compose(COLORREF background) const;

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  ULONG_PTR token_ = 0;
  IStream* stream_ = nullptr;  // GDI+ reads the image from it for as long as the bitmap lives
  void* bitmap_ = nullptr;     // a GpBitmap
  int width_ = 0;
  int height_ = 0;
};

}  // namespace platform::win32
