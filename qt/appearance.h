// The control table's units in Qt's terms: colours (system ones included), fonts, pixel rectangles.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <string_view>

#include "form1/form1.h"
#include "platform/colour.h"

namespace qt {

// A table colour as a QColor; a role takes its colour from the desktop's palette, `system`.
QColor ToQColor(platform::Colour colour, const QPalette& system);

// A control's text and background colours as shown on the desktop's palette `system`: both the
// palette's where a colour the table fixes would not read on the one it takes from the palette.
platform::ColourPair ReadableOn(const QPalette& system, platform::Colour fore,
                                platform::Colour back);

// The table's face (Liberation Sans, metric-compatible, where it is missing) at the table's pixel
// size for `dpi`.
QFont TableFont(const form1::FontSpec& spec, int dpi);

// The DPI to lay the window out at on a screen that reports `logicalDpi` with `ratio` device pixels
// a logical one: the screen's, but never below the design's 96 device pixels an inch (a desktop
// that reports 75 DPI leaves the window at its design size, as Windows does).
int LayoutDpi(double logicalDpi, double ratio);

// A twips rectangle in pixels at `dpi`.
QRect ToQRect(const form1::TwipsRect& rect, int dpi);

// `picture`, drawn one pixel a pixel at 96 DPI, at `pixelsPerInch` device pixels an inch (the DPI
// the controls are laid out at times the window's device pixel ratio): each pixel repeated, never
// blended, as the Windows program scales it, so the see-through outline stays the picture's. A
// picture a byte a pixel stays so, with the pixels its colours as words would give.
QImage PictureAt(const QImage& picture, double pixelsPerInch);

inline constexpr std::string_view kFallbackFace = "Liberation Sans";

}  // namespace qt
