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
#include <cstdlib>
#include <utility>
#include <vector>

#include "qt/x11.h"

namespace qt {

namespace {

// The pixels of a byte-a-pixel image whose colour `shown` says yes to, as a region.
QRegion PixelsOfColours(const QImage& image, const std::array<bool, 256>& shown) {
  QImage mask(image.size(), QImage::Format_MonoLSB);
  // Colour 0 white, colour 1 black, as a bitmap has them: a set bit is in the bitmap's region.
  mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  mask.fill(0);
  // The size read once: asked in the inner loop's condition it is a call a pixel.
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    const uchar* from = image.constScanLine(y);
    uchar* to = mask.scanLine(y);
    for (int x = 0; x < width; ++x) {
      if (shown[from[x]]) to[x >> 3] = static_cast<uchar>(to[x >> 3] | (1u << (x & 7)));
    }
  }
  return QRegion(QBitmap::fromImage(mask));
}

// `picture` (a byte a pixel, each colour opaque or fully transparent) over `back` with the key
// left out, as a layer a byte a pixel itself: only the colour table changes. Null where the table
// has no room left for the back beyond the picture, or a colour is translucent.
QImage IndexedLayer(QSize size, const QColor& back, const QImage& picture,
                    std::optional<QRgb> key) {
  const QRgb backColour = back.rgba();
  if (qAlpha(backColour) != 255) return {};
  auto seen = [&](QRgb colour) { return key && colour == (*key | 0xFF000000u) ? QRgb{0} : colour; };
  QList<QRgb> table = picture.colorTable();
  for (QRgb& colour : table) {
    if (qAlpha(colour) != 0 && qAlpha(colour) != 255) return {};
    colour = seen(qAlpha(colour) == 0 ? backColour : colour);
  }
  const QRgb beyond = seen(backColour);
  qsizetype beyondIndex = table.indexOf(beyond);
  if (beyondIndex < 0) {
    if (table.size() >= 256) return {};
    beyondIndex = table.size();
    table.append(beyond);
  }
  QImage layer(size, QImage::Format_Indexed8);
  if (layer.isNull()) return {};
  layer.setColorTable(table);
  const int width = std::min(size.width(), picture.width());
  for (int y = 0; y < size.height(); ++y) {
    uchar* row = layer.scanLine(y);
    const int copied = y < picture.height() ? width : 0;
    if (copied > 0) std::copy_n(picture.constScanLine(y), copied, row);
    std::fill(row + copied, row + size.width(), static_cast<uchar>(beyondIndex));
  }
  return layer;
}

}  // namespace

QRegion VisiblePixels(const QImage& drawn, QRgb key) {
  if (drawn.format() == QImage::Format_Indexed8) {
    // A colour of the table is shown unless fully transparent or the key's, opaque.
    const QRgb opaqueKey = key | 0xFF000000u;
    std::array<bool, 256> shown{};
    const QList<QRgb> table = drawn.colorTable();
    for (qsizetype i = 0; i < table.size() && i < 256; ++i) {
      shown[static_cast<std::size_t>(i)] = qAlpha(table[i]) != 0 && table[i] != opaqueKey;
    }
    return PixelsOfColours(drawn, shown);
  }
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
  if (picture.format() == QImage::Format_Indexed8) {
    QImage layer = IndexedLayer(size, back, picture, key);
    if (!layer.isNull()) return layer;
  }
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

bool WindowSystemTakesMasks(bool showsAlpha) {
  if (OnX11()) return !showsAlpha;
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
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

// The root's child the X window is in (the window itself where it is one), or none.
xcb_window_t TopOf(xcb_connection_t* connection, unsigned long window) {
  auto w = static_cast<xcb_window_t>(window);
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, w), nullptr);
    if (!tree) return XCB_NONE;
    const xcb_window_t parent = tree->parent;
    const xcb_window_t root = tree->root;
    std::free(tree);
    if (parent == root || parent == XCB_NONE) break;
    w = parent;
  }
  return w;
}

bool FrameTakesShape(unsigned long window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return true;
  const xcb_window_t w = TopOf(connection, window);
  if (w == XCB_NONE || w == static_cast<xcb_window_t>(window)) return true;
  xcb_shape_query_extents_reply_t* extents =
      xcb_shape_query_extents_reply(connection, xcb_shape_query_extents(connection, w), nullptr);
  const bool shaped = !extents || extents->bounding_shaped;
  std::free(extents);
  return shaped;
}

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

void WindowShape::MakeColourSeeThrough(QRgb key) {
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

bool WindowShape::CouldCutHole(QRgb fore, QRgb back) const {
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
    TakeFromLayer(static_cast<int>(ratio));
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
  shown_ = shown_.subtracted(rows).united(VisiblePixels(taken, *key_).translated(0, first));
}

void WindowShape::SetLayer(QWidget& owner, std::function<const Layer&()> layer) {
  owner_ = &owner;
  layer_ = std::move(layer);
}

void WindowShape::TakeFromLayer(int scale) {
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
    // A control beyond the layer's owner is cut away with it (those below the client area, where
    // a window manager makes the window larger than its form).
    const QRect area = QRect(at, w.size()) & (overLayer ? ownerArea : band);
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
    found =
        found.subtracted(pixels).united(VisiblePixels(drawn, *key_).translated(pixels.topLeft()));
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

bool WindowShape::HideUntilShaped() {
  if (!key_) return false;
  return SetX11Shape(window_, masks_ ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT, QRegion());
}

void WindowShape::CutFrame(bool cut) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  if (!cut) {
    if (frame_ != 0) {
      xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                     static_cast<xcb_window_t>(frame_), 0, 0, XCB_NONE);
      xcb_flush(connection);
    }
    cutsFrame_ = false;
    frame_ = 0;
    return;
  }
  const auto window = static_cast<xcb_window_t>(window_.winId());
  const xcb_window_t frame = TopOf(connection, window);
  if (frame == XCB_NONE || frame == window) return;
  auto* at = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, frame, 0, 0), nullptr);
  auto* size = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr);
  if (at && size) {
    const QPoint offset(at->dst_x, at->dst_y);
    const QRect own(offset, QSize(window_.size() * window_.devicePixelRatio()));
    const QRegion cutTo =
        QRegion(0, 0, size->width, size->height).subtracted(own).united(shape_.translated(offset));
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : cutTo) {
      rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                       static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    }
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
    xcb_flush(connection);
    cutsFrame_ = true;
    frame_ = frame;
  }
  std::free(at);
  std::free(size);
}

void WindowShape::Apply(const QRegion& shape) {
  // An X window is shaped in its own device pixels (Qt scales a mask by whole logical pixels), and
  // its bounding shape can be taken away again when a compositing manager comes.
  const bool x11 = masks_ ? SetX11Shape(window_, XCB_SHAPE_SK_BOUNDING, shape)
                          : SetX11Shape(window_, XCB_SHAPE_SK_INPUT, shape);
  if (cutsFrame_) CutFrame(masks_);  // to the new shape, or whole again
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

}  // namespace qt
