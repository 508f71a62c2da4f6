// Scans the drawn window row by row for runs of pixels that are not the see-through colour.
#include "platform/qt/shape.h"

#include <QRect>

#include <cstddef>
#include <utility>
#include <vector>

namespace platform::qt {

QRegion OpaqueRegion(const QImage& drawn, QRgb key) {
  const QImage image = drawn.format() == QImage::Format_RGB32 || drawn.format() == QImage::Format_ARGB32
                           ? drawn
                           : drawn.convertToFormat(QImage::Format_RGB32);
  const QRgb colour = key & RGB_MASK;
  std::vector<QRect> rects;
  std::vector<std::pair<int, int>> runs, previous;  // [from, to) of one row
  std::size_t bandStart = 0;                         // first rectangle of the band the previous row is in
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    runs.clear();
    for (int x = 0; x < image.width();) {
      while (x < image.width() && (row[x] & RGB_MASK) == colour) ++x;
      const int from = x;
      while (x < image.width() && (row[x] & RGB_MASK) != colour) ++x;
      if (x > from) runs.emplace_back(from, x);
    }
    if (y > 0 && runs == previous) {
      for (std::size_t i = bandStart; i < rects.size(); ++i) rects[i].setBottom(y);
      continue;
    }
    bandStart = rects.size();
    for (const auto& [from, to] : runs) rects.emplace_back(from, y, to - from, 1);
    previous.swap(runs);
  }
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

}  // namespace platform::qt
