// The window's shape: the region of the pixels not drawn in the see-through colour, kept in line
// with what the window draws.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QSize>
#include <utility>
#include <vector>

class QWidget;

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

// Whether drawing in `a` over `b`, anti-aliased (even per colour channel, as subpixel text is), can
// give a pixel of exactly `key`: each channel of the key must lie between the two colours'.
bool BlendCanReach(QRgb a, QRgb b, QRgb key);

// The mask of a top-level widget, taken from a render of what it draws: the parts whose drawing
// changed are marked, and one render of them a turn of the event loop rescans their rows.
class WindowShape {
 public:
  explicit WindowShape(QWidget& window) : window_(window) {}

  // From now on pixels drawn in `key` are cut away; the whole window is taken again.
  void SetKey(QRgb key);
  bool active() const { return active_; }
  // Whether a change drawn in `fore` over an opaque `back` could cut a hole into the window.
  bool CanShow(QRgb fore, QRgb back) const;

  // The part of the window (in its own coordinates) whose drawing changed; queues a rebuild.
  void MarkDrawn(const QRect& area);
  // Takes the shape now from what is marked.
  void Rebuild();

  // How many renders the shape has taken so far; each costs a paint of the marked area.
  int renders() const { return renders_; }

 private:
  QWidget& window_;
  bool active_ = false;
  QRgb key_ = 0;
  QRect dirty_;
  bool queued_ = false;
  QImage drawn_;
  ShapeScanner scanner_;
  QRegion shape_;
  int renders_ = 0;
};

}  // namespace platform::qt
