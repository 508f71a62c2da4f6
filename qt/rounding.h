// Fractional sizes rounded up to whole pixels, so that what is laid out is never cut off.
#pragma once

#include <QSize>
#include <QSizeF>
#include <cmath>

namespace qt {

inline QSize Ceil(QSizeF size) {
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

}  // namespace qt
