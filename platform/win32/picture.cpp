// The picture from the resource to a device-independent bitmap, scaled by whole source pixels.
#include "platform/win32/picture.h"

#include <cstdint>

#include "window/form1.h"

namespace platform::win32 {

bool Picture::Load(HINSTANCE instance, int resourceId) {
  HRSRC found =
      FindResourceW(instance, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));  // RCDATA
  if (!found) return false;
  const DWORD size = SizeofResource(instance, found);
  // Resource memory belongs to the loaded module, so there is nothing to free here.
  const void* data = LockResource(LoadResource(instance, found));
  if (!data || size == 0) return false;
  if (DecodeGif(static_cast<const std::uint8_t*>(data), size, image_)) return true;
  // Empty indices are how Compose recognises that there is no picture, so a failed decode must not
  // leave any behind.
  image_.indices.clear();
  return false;
}

// Goes through twips so the picture scales like other twips measures: at 144 DPI, 100 source
// pixels are 1500 twips, hence 150 pixels.
SIZE Picture::SizeAt(int dpi) const {
  constexpr int kTwipsPerPixel = window::kTwipsPerInch / 96;
  return {window::TwipsToPixels(image_.width * kTwipsPerPixel, dpi),
          window::TwipsToPixels(image_.height * kTwipsPerPixel, dpi)};
}

// The caller owns the returned bitmap and frees it with DeleteObject; null means no picture or an
// empty size.
HBITMAP Picture::Compose(COLORREF background, SIZE size) const {
  if (image_.indices.empty() || size.cx <= 0 || size.cy <= 0) return nullptr;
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
  // A COLORREF keeps red in its low byte, the DIB keeps blue there: 0x000080FF becomes 0x00FF8000.
  const std::uint32_t rgb = static_cast<std::uint32_t>(GetRValue(background)) << 16 |
                            static_cast<std::uint32_t>(GetGValue(background)) << 8 |
                            GetBValue(background);
  // Rows of 32-bit pixels need no padding, so the bits are one run of cx * cy words.
  ScaleNearest(image_, size.cx, size.cy, rgb, static_cast<std::uint32_t*>(bits));
  return bitmap;
}

}  // namespace platform::win32
