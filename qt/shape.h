// The window's shape: the pixels it draws neither transparent nor in the see-through colour, kept
// in line with what the window draws, and its own layer with the see-through colour left out.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QSize>
#include <functional>
#include <optional>

class QColor;
class QWidget;

namespace qt {

// The pixels of `drawn` that are shown: neither fully transparent nor exactly `key` (an RGB
// colour), as a region.
QRegion VisiblePixels(const QImage& drawn, QRgb key);

// Whether drawing in `a` over `b`, anti-aliased (even per colour channel, as subpixel text is), can
// give a pixel of exactly `key`: each channel of the key must lie between the two colours'.
bool BlendCanReach(QRgb a, QRgb b, QRgb key);

// What the window paints itself, of `size`: `back` with `picture` over it at the top left, and
// every pixel that comes out exactly `key`, if there is one, transparent. A byte a pixel with a
// colour table where the picture is one whose colours are each opaque or fully transparent (and
// the table has room for the back), else premultiplied ARGB.
QImage SeeThroughLayer(QSize size, const QColor& back, const QImage& picture,
                       std::optional<QRgb> key);

// Whether the window is shaped by its mask, given whether the window system shows its alpha. The
// X shape extension takes a mask, but where a compositing manager shows the alpha the window takes
// none: window managers such as xfwm4 leave a shaped window without its frame. A Wayland
// compositor shows only what the window's alpha says, and Qt's wayland plugin makes a mask the
// input region without the title bar it draws above the window, so clicks would miss the controls
// there.
bool WindowSystemTakesMasks(bool showsAlpha);

// Whether what is shown of the X window `window` follows its bounding shape: it is a child of the
// root, or the window manager cut the frame it put it in to it. Some cut a frame only to the shape
// a window has as it is mapped.
bool FrameTakesShape(unsigned long window);

class KeyEraser;

// The shape of a top-level widget, taken from a render of what it draws: the parts whose drawing
// changed are marked, and one render of them a turn of the event loop rescans their rows, in device
// pixels. Where the window system takes masks, the shape is the window's mask. Elsewhere the window
// is translucent and shows only its alpha: a pixel that a control draws in the key colour is then
// erased to transparent once the control has drawn it, and on X11 the shape is the window's input
// shape, so that clicks on the see-through parts go to what lies beneath.
class WindowShape {
 public:
  WindowShape(QWidget& window, bool masks) : window_(window), masks_(masks) {}

  // From now on pixels drawn in `key` are not shown; the whole window is taken again.
  void MakeColourSeeThrough(QRgb key);
  bool active() const { return key_.has_value(); }
  // Whether the window system takes the shape as the window's mask (else the window shows only its
  // alpha): it changes as a compositing manager comes and goes, and the shape is given anew.
  void SetMasks(bool masks);
  std::optional<QRgb> key() const { return key_; }
  // Whether a change drawn in `fore` over an opaque `back` could cut a hole into the window.
  bool CouldCutHole(QRgb fore, QRgb back) const;

  // The window's child `owner` paints `layer` (device pixels) over its whole place, beneath its
  // own children: the shape takes those pixels from it, and renders only what lies over it.
  struct Layer {
    QImage image;   // in device pixels
    QRegion shown;  // its pixels that are shown (VisiblePixels for the key)
  };
  void SetLayer(QWidget& owner, std::function<const Layer&()> layer);

  // The part of the window (in its own coordinates) whose drawing changed; queues a rebuild.
  void MarkDrawn(const QRect& area);
  // Takes the shape now from what is marked.
  void Rebuild();
  // Whether the shape, where it is the window's mask, also cuts the frame the window manager put
  // the window in: its parts beside the window stay, over the window only what is shown.
  void CutFrame(bool cut);

  // Until the first Rebuild, nothing of an X window is shown or takes a click, so that it can be
  // mapped, and its window manager take it in, while its shape is found. Whether it could.
  bool HideUntilShaped();

  // What the last rebuild found to be shown, in the window's device pixels (empty before any).
  const QRegion& shape() const { return shape_; }
  // How many renders the shape has taken so far; each costs a paint of the marked area.
  int renders() const { return renders_; }

 private:
  // The marked rows, from a render of the whole window there.
  void TakeRendered(qreal ratio);
  // The marked rows, from the layer and the widgets over it each drawn alone, at `scale` device
  // pixels a logical one.
  void TakeFromLayer(int scale);
  void Apply(const QRegion& shape);
  void UseEraser();

  QWidget& window_;
  bool masks_;
  bool applied_ = false;         // whether shape_ was given the way masks_ says
  bool cutsFrame_ = false;       // the frame is cut too
  unsigned long frame_ = 0;      // the frame last cut
  KeyEraser* eraser_ = nullptr;  // a child of the window, when it takes no mask
  QWidget* owner_ = nullptr;     // the child that paints layer_, if the window has one
  std::function<const Layer&()> layer_;
  std::optional<QRgb> key_;
  QRect dirty_;
  bool queued_ = false;
  QSize size_;     // the window in device pixels, when shown_ was taken
  QRegion shown_;  // what the renders found shown, in device pixels
  QRegion shape_;
  qreal ratio_ = 1.0;  // device pixels a logical one, when shape_ was taken
  int renders_ = 0;
};

}  // namespace qt
