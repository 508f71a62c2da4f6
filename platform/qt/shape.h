// The window's shape: the region of the pixels not drawn in the see-through colour.
#pragma once

#include <QImage>
#include <QRegion>
#include <QRgb>

namespace platform::qt {

// Every pixel of `drawn` whose colour is not exactly `key` (alpha ignored), as y-x banded rectangles with
// identical neighbouring rows merged, so that the window system gets a short shape.
QRegion OpaqueRegion(const QImage& drawn, QRgb key);

}  // namespace platform::qt
