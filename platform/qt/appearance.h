// The control table's units in Qt's terms: colours (system ones included), fonts, pixel rectangles.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>
#include <string_view>

#include "platform/colour.h"
#include "window/form1.h"

namespace platform::qt {

// 0x00BBGGRR as a QColor; 0x800000nn takes system colour nn from `system`.
QColor ToQColor(Colour colour, const QPalette& system);

// The table's face (Liberation Sans, metric-compatible, where it is missing) at the table's pixel
// size for `dpi`.
QFont TableFont(const window::FontSpec& spec, int dpi);

// A twips rectangle in pixels at `dpi`.
QRect ToQRect(const window::TwipsRect& rect, int dpi);

inline constexpr std::string_view kFallbackFace = "Liberation Sans";

}  // namespace platform::qt
