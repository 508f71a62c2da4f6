// The window's shape: the region of the pixels not drawn in the see-through colour.
#pragma once

#include <QImage>
#include <QRegion>
#include <QRgb>
#include <QSize>
#include <utility>
#include <vector>

namespace platform::qt {

// Keeps the shape of a drawn window row by row, so that a change rescans only the rows drawn again.
class ShapeScanner {
 public:
  // Rescans rows first..last of `drawn` (all of them when its size or the key changed) and returns
  // every pixel not exactly `key` (alpha ignored), as y-x banded rectangles with identical rows
  // merged.
  QRegion Rescan(const QImage& drawn, QRgb key, int first, int last);

 private:
  using Runs = std::vector<std::pair<int, int>>;  // [from, to) of the opaque pixels of one row
  std::vector<Runs> rows_;
  QSize size_;
  QRgb key_ = 0;
};

// The shape of a whole image, scanned afresh.
QRegion OpaqueRegion(const QImage& drawn, QRgb key);

}  // namespace platform::qt
