// Scans the drawn window row by row for runs of pixels that are not the see-through colour, and
// sets the window's mask from them.
#include "platform/qt/shape.h"

#include <QMetaObject>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cstddef>

namespace platform::qt {

// Rows outside first..last are reused from the previous call, so the caller must pass a range that
// covers every row that changed.
QRegion ShapeScanner::Rescan(const QImage& drawn, QRgb key, int first, int last) {
  // The scan below reads each row as 32-bit QRgb values, so any other format is converted first.
  const QImage image =
      drawn.format() == QImage::Format_RGB32 || drawn.format() == QImage::Format_ARGB32
          ? drawn
          : drawn.convertToFormat(QImage::Format_RGB32);
  const int width = image.width();
  const int height = image.height();
  const QRgb colour = key & RGB_MASK;
  // Stored runs hold only for one size and one key; a change of either drops them all and widens
  // the range to the full height.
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
    // With width 6 and the key colour at x = 0, 1 and 4, the runs become [2,4) and [5,6); a row
    // entirely in the key colour keeps none.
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
    // A row equal to the one above stretches that band instead of adding to it: rows 0 to 2 with
    // the run [2,5) give one 3x3 rectangle. This keeps the order and merging that setRects
    // requires.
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

bool BlendCanReach(QRgb a, QRgb b, QRgb key) {
  // The ends count as between: for channels 0 and 200, a key of 200 is reachable but 201 is not.
  auto between = [](int x, int y, int k) { return std::min(x, y) <= k && k <= std::max(x, y); };
  return between(qRed(a), qRed(b), qRed(key)) && between(qGreen(a), qGreen(b), qGreen(key)) &&
         between(qBlue(a), qBlue(b), qBlue(key));
}

void WindowShape::SetKey(QRgb key) {
  key_ = key;
  active_ = true;
  // A null image no longer matches the window's size, so the next Rebuild allocates a new one and
  // redraws everything.
  drawn_ = QImage();
  MarkDrawn(window_.rect());
}

bool WindowShape::CanShow(QRgb fore, QRgb back) const {
  return active_ && BlendCanReach(fore, back, key_);
}

void WindowShape::MarkDrawn(const QRect& area) {
  if (!active_) return;
  const QRect inside = area & window_.rect();
  if (inside.isEmpty()) return;
  // Marks join into one bounding rectangle, and queued_ lets them share a single queued rebuild.
  dirty_ |= inside;
  if (queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      &window_,
      [this] {
        queued_ = false;
        Rebuild();
      },
      Qt::QueuedConnection);
}

void WindowShape::Rebuild() {
  if (!active_) return;
  if (drawn_.size() != window_.size()) {
    drawn_ = QImage(window_.size(), QImage::Format_RGB32);
    dirty_ = window_.rect();
  }
  if (dirty_.isEmpty()) return;
  {
    // Opaque unless the render paints it: a render that fails must not cut the window away.
    QPainter p(&drawn_);
    p.fillRect(dirty_, Qt::black);
  }
  ++renders_;
  // IgnoreMask matters: clipped to the current mask, parts already cut away could never come back.
  window_.render(&drawn_, dirty_.topLeft(), QRegion(dirty_),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  QRegion shape = scanner_.Rescan(drawn_, key_, dirty_.top(), dirty_.bottom());
  dirty_ = QRect();
  // If every pixel has the key colour, the whole window stays visible.
  if (shape.isEmpty()) shape = QRegion(window_.rect());
  if (shape != shape_) {
    shape_ = shape;
    window_.setMask(shape_);
  }
}

}  // namespace platform::qt
