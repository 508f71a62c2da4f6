// Scans the drawn window row by row for runs of pixels that are not the see-through colour.
#include "platform/qt/shape.h"

#include <QRect>
#include <algorithm>
#include <cstddef>

namespace platform::qt {

QRegion ShapeScanner::Rescan(const QImage& drawn, QRgb key, int first, int last) {
  const QImage image =
      drawn.format() == QImage::Format_RGB32 || drawn.format() == QImage::Format_ARGB32
          ? drawn
          : drawn.convertToFormat(QImage::Format_RGB32);
  const int width = image.width();
  const int height = image.height();
  const QRgb colour = key & RGB_MASK;
  if (image.size() != size_ || colour != key_) {
    size_ = image.size();
    key_ = colour;
    rows_.assign(static_cast<std::size_t>(height), {});
    first = 0;
    last = height - 1;
  }
  for (int y = std::max(first, 0); y <= std::min(last, height - 1); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    Runs& runs = rows_[static_cast<std::size_t>(y)];
    runs.clear();
    for (int x = 0; x < width;) {
      while (x < width && (row[x] & RGB_MASK) == colour) ++x;
      const int from = x;
      while (x < width && (row[x] & RGB_MASK) != colour) ++x;
      if (x > from) runs.emplace_back(from, x);
    }
  }

  std::vector<QRect> rects;
  std::size_t bandStart = 0;  // the first rectangle of the band the previous row belongs to
  for (int y = 0; y < height; ++y) {
    const Runs& runs = rows_[static_cast<std::size_t>(y)];
    if (y > 0 && runs == rows_[static_cast<std::size_t>(y) - 1]) {
      for (std::size_t i = bandStart; i < rects.size(); ++i) rects[i].setBottom(y);
      continue;
    }
    bandStart = rects.size();
    for (const auto& [from, to] : runs) rects.emplace_back(from, y, to - from, 1);
  }
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

QRegion OpaqueRegion(const QImage& drawn, QRgb key) {
  ShapeScanner scanner;
  return scanner.Rescan(drawn, key, 0, drawn.height() - 1);
}

}  // namespace platform::qt
