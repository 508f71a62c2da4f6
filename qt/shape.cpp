// Takes the pixels of the drawn window that are shown, row band by row band as they are drawn
// again, and gives them to the window system as its mask, or erases the controls' key-coloured
// pixels where it takes none.
#include "qt/shape.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QBitmap>
#include <QColor>
#include <QGuiApplication>
#include <QList>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "qt/compositing.h"

namespace platform::qt {

QRegion ShownPixels(const QImage& drawn, QRgb key) {
  // Premultiplied, a fully transparent pixel is 0 whatever its colour, and a pixel is the key's
  // exact colour only when it is opaque.
  const QImage image = drawn.format() == QImage::Format_ARGB32_Premultiplied
                           ? drawn
                           : drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A bitmap's region holds the pixels its mask leaves out: here those not of the colour.
  QRegion shown(QBitmap::fromImage(image.createMaskFromColor(key | 0xFF000000u)));
  if (image.hasAlphaChannel()) shown &= QRegion(QBitmap::fromImage(image.createMaskFromColor(0)));
  return shown;
}

bool BlendCanReach(QRgb a, QRgb b, QRgb key) {
  auto between = [](int x, int y, int k) { return std::min(x, y) <= k && k <= std::max(x, y); };
  return between(qRed(a), qRed(b), qRed(key)) && between(qGreen(a), qGreen(b), qGreen(key)) &&
         between(qBlue(a), qBlue(b), qBlue(key));
}

QImage SeeThroughLayer(QSize size, const QColor& back, const QImage& picture,
                       std::optional<QRgb> key) {
  QImage layer(size, QImage::Format_ARGB32_Premultiplied);
  layer.fill(back);
  {
    QPainter p(&layer);
    p.drawImage(0, 0, picture);
  }
  if (!key) return layer;
  const QRgb opaqueKey = *key | 0xFF000000u;  // premultiplied, an opaque colour is its own value
  for (int y = 0; y < layer.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
    std::replace(row, row + layer.width(), opaqueKey, QRgb{0});
  }
  return layer;
}

QImage Indexed(const QImage& image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return image;
  const int width = image.width();
  const int height = image.height();
  if (width == 0 || height == 0) return image;
  QImage indexed(image.size(), QImage::Format_Indexed8);
  QList<QRgb> table;
  // The colours seen so far by a hash of their own (open addressing, twice the table's room).
  constexpr std::size_t kSlots = 512;
  std::array<QRgb, kSlots> colours{};
  std::array<int, kSlots> indices;
  indices.fill(-1);
  auto indexOf = [&](QRgb pixel) -> int {
    std::size_t slot = (pixel * 2654435761u) >> 23;  // the top 9 bits of 32
    while (indices[slot] >= 0 && colours[slot] != pixel) slot = (slot + 1) % kSlots;
    if (indices[slot] >= 0) return indices[slot];
    // Premultiplied, an opaque or a fully transparent pixel is its own plain colour.
    if (table.size() == 256 || (qAlpha(pixel) != 0 && qAlpha(pixel) != 255)) return -1;
    colours[slot] = pixel;
    indices[slot] = static_cast<int>(table.size());
    table.append(pixel);
    return indices[slot];
  };
  for (int y = 0; y < height; ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uchar* to = indexed.scanLine(y);
    QRgb last = from[0];
    int index = indexOf(last);
    for (int x = 0; x < width; ++x) {
      if (from[x] != last) {
        last = from[x];
        index = indexOf(last);
      }
      if (index < 0) return image;
      to[x] = static_cast<uchar>(index);
    }
  }
  indexed.setColorTable(table);
  indexed.setDevicePixelRatio(image.devicePixelRatio());
  return indexed;
}

bool WindowSystemTakesMasks(bool showsAlpha) {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return !showsAlpha;
  return !platform.startsWith(QLatin1String("wayland"));
}

namespace {

// The logical pixels that cover `pixels`, device pixels at `ratio` a logical one.
QRegion CoveringLogical(const QRegion& pixels, qreal ratio) {
  if (ratio == 1.0) return pixels;
  QRegion logical;
  for (const QRect& r : pixels) {
    const int left = static_cast<int>(std::floor(r.left() / ratio));
    const int top = static_cast<int>(std::floor(r.top() / ratio));
    const int right = static_cast<int>(std::ceil((r.right() + 1) / ratio));
    const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) / ratio));
    logical += QRect(left, top, right - left, bottom - top);
  }
  return logical;
}

// Sets a shape of the window's X window in its own device pixels, which Qt's setMask cannot give
// when a logical pixel is not a whole number of them, nor for the input shape alone, nor take
// away again without a repaint. Returns whether the window is an X one.
bool SetX11Shape(QWidget& window, xcb_shape_kind_t kind, const QRegion& pixels) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return false;
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(static_cast<std::size_t>(pixels.rectCount()));
  for (const QRect& r : pixels) {
    rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                     static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
  }
  xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED,
                       static_cast<xcb_window_t>(window.winId()), 0, 0,
                       static_cast<uint32_t>(rects.size()), rects.data());
  xcb_flush(connection);
  return true;
}

// Gives the X window its whole rectangle again for that kind of shape.
void ClearX11Shape(QWidget& window, xcb_shape_kind_t kind) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  xcb_shape_mask(connection, XCB_SHAPE_SO_SET, kind, static_cast<xcb_window_t>(window.winId()), 0,
                 0, XCB_NONE);
  xcb_flush(connection);
}

}  // namespace

// Lies over every control of the window and erases what they drew in the key colour, after they
// have drawn it: a window that shows only its alpha would show those pixels otherwise.
class KeyEraser final : public QWidget {
 public:
  explicit KeyEraser(QWidget& window) : QWidget(&window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

  // Where from now on nothing is shown, in the window's device pixels at `ratio` a logical one.
  void SetHoles(const QRegion& holes, qreal ratio) {
    // New holes must be erased, old ones drawn again by what lies beneath.
    update(CoveringLogical(ratio == ratio_ ? holes.xored(holes_) : holes.united(holes_), ratio));
    holes_ = holes;
    ratio_ = ratio;
  }

  // While the window is rendered for its shape: what the controls draw themselves is wanted.
  void SetPaused(bool paused) { paused_ = paused; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (paused_) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    const QRegion area = CoveringLogical(event->region(), 1.0 / ratio_);  // in device pixels
    p.setWorldTransform(QTransform::fromScale(1.0 / ratio_, 1.0 / ratio_));
    for (const QRect& r : holes_.intersected(area)) p.fillRect(r, Qt::transparent);
  }

 private:
  QRegion holes_;
  qreal ratio_ = 1.0;
  bool paused_ = false;
};

void WindowShape::SetKey(QRgb key) {
  key_ = key & RGB_MASK;
  size_ = QSize();
  UseEraser();
  MarkDrawn(window_.rect());
}

void WindowShape::SetMasks(bool masks) {
  if (masks == masks_) return;
  masks_ = masks;
  applied_ = false;  // the same shape, given the other way
  if (key_) UseEraser();
  MarkDrawn(window_.rect());
}

void WindowShape::UseEraser() {
  if (masks_) {
    if (eraser_) {
      eraser_->SetHoles(QRegion(), ratio_);
      eraser_->hide();  // the mask cuts those pixels away: they are drawn, as the render sees them
    }
    return;
  }
  if (!eraser_) eraser_ = new KeyEraser(window_);
  eraser_->setGeometry(window_.rect());
  eraser_->raise();  // above every control, all made before the window is shaped
  eraser_->show();
}

bool WindowShape::CanShow(QRgb fore, QRgb back) const {
  return key_ && BlendCanReach(fore, back, *key_);
}

void WindowShape::MarkDrawn(const QRect& area) {
  if (!key_) return;
  const QRect inside = area & window_.rect();
  if (inside.isEmpty()) return;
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
  if (!key_) return;
  // Rendered in device pixels, as the screen shows it: the picture is drawn in them.
  const qreal ratio = window_.devicePixelRatio();
  const QSize pixels = window_.size() * ratio;
  if (pixels != size_ || ratio != ratio_) {
    size_ = pixels;
    dirty_ = window_.rect();
    shown_ = QRegion();
    if (eraser_) eraser_->setGeometry(window_.rect());
  }
  if (dirty_.isEmpty()) return;
  ++renders_;
  if (owner_ && ratio == std::floor(ratio)) {
    TakeOverLayer(static_cast<int>(ratio));
  } else {
    TakeRendered(ratio);
  }
  dirty_ = QRect();
  QRegion shape = shown_;
  if (shape.isEmpty()) shape = QRegion(QRect(QPoint(), pixels));
  if (shape != shape_ || ratio != ratio_ || !applied_) {
    shape_ = shape;
    ratio_ = ratio;
    applied_ = true;
    Apply(shape_);
  }
}

void WindowShape::TakeRendered(qreal ratio) {
  // A logical pixel that is no whole number of device pixels shares some with its neighbours:
  // render everything then (few changes reach the shape, each tick's none).
  if (ratio != std::floor(ratio)) dirty_ = window_.rect();
  // The rows drawn again, whole, in device pixels; the rest of the shape stands. Only they are
  // rendered, into an image of their own that goes again once they are taken.
  const int first = std::max(0, static_cast<int>(std::floor(dirty_.top() * ratio)));
  const int last =
      std::min(size_.height() - 1, static_cast<int>(std::ceil((dirty_.bottom() + 1) * ratio)) - 1);
  const QRect rows(0, first, size_.width(), last - first + 1);
  // The logical rows that cover them, all of the window's width: what the render draws from.
  const int top = static_cast<int>(std::floor(first / ratio));
  const int bottom = static_cast<int>(std::ceil((last + 1) / ratio));
  const QRect area(0, top, window_.width(), bottom - top);
  QImage drawn((area.size() * ratio).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);  // what the render leaves unpainted stays so, as on the screen
  drawn.setDevicePixelRatio(ratio);
  if (eraser_) eraser_->SetPaused(true);
  window_.render(&drawn, QPoint(), QRegion(area),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  if (eraser_) eraser_->SetPaused(false);
  const int offset = first - static_cast<int>(std::lround(top * ratio));
  const QImage taken(drawn.constScanLine(offset), drawn.width(), rows.height(),
                     drawn.bytesPerLine(), drawn.format());
  shown_ = shown_.subtracted(rows).united(ShownPixels(taken, *key_).translated(0, first));
}

void WindowShape::SetLayer(QWidget& owner, std::function<const Layer&()> layer) {
  owner_ = &owner;
  layer_ = std::move(layer);
}

void WindowShape::TakeOverLayer(int scale) {
  // The logical rows drawn again, whole; each a whole number of device pixels.
  const QRect band(0, dirty_.top(), window_.width(), dirty_.height());
  const QRect bandPixels(band.topLeft() * scale, band.size() * scale);
  const Layer& layer = layer_();
  const QPoint ownerAt = owner_->mapTo(&window_, QPoint());
  // Where the layer lies under `area` (logical pixels of the window), in its own pixels.
  auto layerUnder = [&](const QRect& area) {
    return QRect((area.topLeft() - ownerAt) * scale, area.size() * scale) & layer.image.rect();
  };
  QRegion found;
  const QRect ownerArea = QRect(ownerAt, owner_->size()) & band;
  if (!ownerArea.isEmpty()) {
    found = layer.shown.intersected(layerUnder(ownerArea)).translated(ownerAt * scale);
  }
  // Each control over the layer, and what else the window holds (its own title bar), drawn alone
  // over what lies beneath it: the controls do not overlap.
  auto take = [&](QWidget& w, bool overLayer) {
    const QPoint at = w.mapTo(&window_, QPoint());
    const QRect area = QRect(at, w.size()) & band;
    if (area.isEmpty()) return;
    const QRect pixels(area.topLeft() * scale, area.size() * scale);
    QImage drawn(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    if (overLayer) {
      const QRect part = layerUnder(area);
      if (!part.isEmpty()) {
        QPainter p(&drawn);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(part.topLeft() + ownerAt * scale - pixels.topLeft(), part.size()),
                    layer.image, part);
      }
    }
    drawn.setDevicePixelRatio(scale);
    w.render(&drawn, QPoint(), QRegion(area.translated(-at)), QWidget::DrawChildren);
    drawn.setDevicePixelRatio(1.0);
    found = found.subtracted(pixels).united(ShownPixels(drawn, *key_).translated(pixels.topLeft()));
  };
  for (QObject* child : owner_->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && !w->isWindow() && !w->isHidden()) take(*w, true);
  }
  for (QObject* child : window_.children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && w != owner_ && w != eraser_ && !w->isWindow() && !w->isHidden()) take(*w, false);
  }
  shown_ = shown_.subtracted(bandPixels).united(found);
}

void WindowShape::Apply(const QRegion& shape) {
  // An X window is shaped in its own device pixels (Qt scales a mask by whole logical pixels), and
  // its bounding shape can be taken away again when a compositing manager comes.
  const bool x11 = masks_ ? SetX11Shape(window_, XCB_SHAPE_SK_BOUNDING, shape)
                          : SetX11Shape(window_, XCB_SHAPE_SK_INPUT, shape);
  if (masks_) {
    if (x11) {
      ClearX11Shape(window_, XCB_SHAPE_SK_INPUT);  // the bounding shape takes the clicks
    } else {
      window_.setMask(CoveringLogical(shape, ratio_));
    }
    return;
  }
  eraser_->SetHoles(QRegion(QRect(QPoint(), size_)).subtracted(shape), ratio_);
  // An X window that is not shaped takes every click, the see-through parts' too: only what is
  // shown takes them (the frame a window manager draws is a window of its own).
  if (x11) ClearX11Shape(window_, XCB_SHAPE_SK_BOUNDING);
}

}  // namespace platform::qt
