// The control table's colours and fonts in GDI's terms, with the fonts and brushes made once.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "form1/form1.h"
#include "platform/colour.h"

namespace win32 {

// A table colour as a COLORREF; a role is the system's colour for it.
COLORREF Resolve(platform::Colour colour);

// The GDI objects the window draws with, each made once and kept for the window's life.
class GdiCache {
 public:
  GdiCache() = default;
  ~GdiCache();
  GdiCache(const GdiCache&) = delete;
  GdiCache& operator=(const GdiCache&) = delete;

  // The table's font at the table's pixel size for `dpi`.
  HFONT Font(const form1::FontSpec& spec, int dpi);
  HBRUSH Brush(COLORREF colour);

 private:
  struct MadeFont {
    form1::FontSpec spec;
    int height;
    HFONT font;
  };
  std::vector<MadeFont> fonts_;
  std::vector<std::pair<COLORREF, HBRUSH>> brushes_;
};

}  // namespace win32
