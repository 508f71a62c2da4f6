// The control table's units in Qt's terms: colours (system ones included), fonts, pixel rectangles.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>
#include <string_view>

#include "platform/services.h"
#include "window/form1.h"

namespace platform::qt {

// 0x00BBGGRR as a QColor; 0x800000nn takes system colour nn from `system`.
QColor ToQColor(Colour colour, const QPalette& system);

// The table's face (Liberation Sans, metric-compatible, where it is missing) at the pixel size that
// the point size gives at `dpi`, rounded as the original platform rounds it.
QFont TableFont(const window::FontSpec& spec, int dpi);

// A twips rectangle in pixels at `dpi`.
QRect ToPixels(const window::TwipsRect& rect, int dpi);

// Text for the screen: a lone carriage return, like CR LF, breaks the line.
QString DisplayText(std::string_view text);

inline constexpr std::string_view kFallbackFace = "Liberation Sans";

}  // namespace platform::qt
