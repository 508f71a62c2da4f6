// Colours resolved against the system's, and the window's fonts and brushes.
#include "win32/appearance.h"

#include <string>

#include "win32/text.h"

namespace win32 {

COLORREF Resolve(platform::Colour colour) {
  switch (colour.role) {
    case platform::ColourRole::Exact:
      break;
    case platform::ColourRole::Window:
      return GetSysColor(COLOR_WINDOW);
    case platform::ColourRole::WindowText:
      return GetSysColor(COLOR_WINDOWTEXT);
    case platform::ColourRole::ButtonFace:
      return GetSysColor(COLOR_BTNFACE);
    case platform::ColourRole::ButtonText:
      return GetSysColor(COLOR_BTNTEXT);
  }
  return RGB(Red(colour), Green(colour), Blue(colour));
}

GdiCache::~GdiCache() {
  for (const MadeFont& made : fonts_) DeleteObject(made.font);
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
}

HFONT GdiCache::Font(const form1::FontSpec& spec, int dpi) {
  // A negative height asks for the characters' height, not the cell's, as point sizes mean.
  const int height = -form1::FontPixels(spec, dpi);
  for (const MadeFont& made : fonts_) {
    const form1::FontSpec& f = made.spec;
    // The same size in another face or weight is another font.
    if (made.height == height && f.face == spec.face && f.weight == spec.weight &&
        f.italic == spec.italic && f.underline == spec.underline && f.charset == spec.charset) {
      return made.font;
    }
  }
  std::wstring face = Widen(spec.face);
  HFONT font =
      CreateFontW(height, 0, 0, 0, spec.weight, spec.italic, spec.underline, FALSE,
                  static_cast<DWORD>(spec.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
  fonts_.push_back({spec, height, font});
  return font;
}

HBRUSH GdiCache::Brush(COLORREF colour) {
  for (auto& [c, brush] : brushes_) {
    if (c == colour) return brush;
  }
  HBRUSH brush = CreateSolidBrush(colour);
  brushes_.emplace_back(colour, brush);
  return brush;
}

}  // namespace win32
