// The picture from the resource to a device-independent bitmap, scaled by whole source pixels.
#include "win32/picture.h"

#include <cstdint>

#include "form1/form1.h"

namespace win32 {

bool Picture::Load(HINSTANCE instance, int resourceId, int dpi) {
  HRSRC found =
      FindResourceW(instance, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));  // RCDATA
  if (!found) return false;
  const DWORD size = SizeofResource(instance, found);
  const void* data = LockResource(LoadResource(instance, found));
  if (!data || size == 0) return false;
  // Past kDesignDpi x kMaxPictureSide DPI even one pixel would be too large; up to it the scaled
  // size cannot overflow (4096 pixels of 15 twips times that DPI is below 2^35, the pixels below
  // 2^25).
  if (dpi >= 1 && dpi <= form1::kDesignDpi * kMaxPictureSide &&
      DecodeGif(static_cast<const std::uint8_t*>(data), size, image_)) {
    const SIZE scaled = SizeAt(dpi);
    if (PictureSizeAllowed(scaled.cx, scaled.cy)) return true;
  }
  image_.indices.clear();
  return false;
}

SIZE Picture::SizeAt(int dpi) const {
  return {form1::TwipsToPixels(image_.width * form1::kTwipsPerDesignPixel, dpi),
          form1::TwipsToPixels(image_.height * form1::kTwipsPerDesignPixel, dpi)};
}

HBITMAP Picture::Compose(COLORREF background, SIZE size) const {
  if (image_.indices.empty() || !PictureSizeAllowed(size.cx, size.cy)) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;  // top-down, as ScaleNearest writes the rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB in each pixel, as ScaleNearest gives them
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  const std::uint32_t rgb = static_cast<std::uint32_t>(GetRValue(background)) << 16 |
                            static_cast<std::uint32_t>(GetGValue(background)) << 8 |
                            GetBValue(background);
  ScaleNearest(image_, size.cx, size.cy, rgb, static_cast<std::uint32_t*>(bits));
  return bitmap;
}

}  // namespace win32
