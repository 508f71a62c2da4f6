// The surface bitmap, and the copies of it behind the window's transparent parts.
#include "win32/surface.h"

namespace win32 {

Surface::~Surface() {
  if (bitmap_) DeleteObject(bitmap_);
}

void Surface::Rebuild(HWND window, SIZE size, COLORREF back, const Picture& picture, int dpi,
                      GdiCache& gdi) {
  HDC screen = GetDC(window);
  HDC mem = CreateCompatibleDC(screen);
  // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // it would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  RECT all{0, 0, size.cx, size.cy};
  FillRect(mem, &all, gdi.Brush(back));
  const SIZE pictureSize = picture.SizeAt(dpi);
  if (HBITMAP composed = picture.Compose(back, pictureSize)) {
    HDC pictureDc = CreateCompatibleDC(screen);
    HGDIOBJ oldPicture = SelectObject(pictureDc, composed);
    BitBlt(mem, 0, 0, pictureSize.cx, pictureSize.cy, pictureDc, 0, 0, SRCCOPY);
    SelectObject(pictureDc, oldPicture);
    DeleteDC(pictureDc);
    DeleteObject(composed);
  }
  // A bitmap can be selected into only one DC at a time, so it leaves this one before Paint
  // selects it into its own.
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  ReleaseDC(window, screen);
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  back_ = back;
  size_ = size;
}

void Surface::Paint(HDC dc, HWND window, HWND child, const RECT& area, GdiCache& gdi) const {
  POINT origin{0, 0};
  MapWindowPoints(child, window, &origin, 1);
  // Fills the whole area first, as the surface may not reach all of it. With a child at x 100, an
  // area 20 wide and a surface 110 wide, source spans 100 to 120 and part 100 to 110: the copy
  // covers the child's columns 0 to 9, and 10 to 19 keep the back colour.
  FillRect(dc, &area, gdi.Brush(back_));
  RECT source{area.left + origin.x, area.top + origin.y, area.right + origin.x,
              area.bottom + origin.y};
  RECT bounds{0, 0, size_.cx, size_.cy};
  RECT part;
  if (!bitmap_ || !IntersectRect(&part, &source, &bounds)) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap_);
  BitBlt(dc, part.left - origin.x, part.top - origin.y, part.right - part.left,
         part.bottom - part.top, mem, part.left, part.top, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace win32
