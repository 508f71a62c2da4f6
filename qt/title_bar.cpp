// The self-drawn title bar: painted and hit-tested by the style as CC_TitleBar, so that it looks
// and answers like the toolkit's own; a drag is the window system's move, not a loop of ours.
#include "qt/title_bar.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTitleBar>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QTransform>
#include <QWindow>
#include <cmath>
#include <utility>

#include "qt/compositing.h"

namespace qt {
namespace {

constexpr QStyle::SubControls kParts = QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarLabel |
                                       QStyle::SC_TitleBarMinButton |
                                       QStyle::SC_TitleBarCloseButton;

}  // namespace

TitleBar::TitleBar(QWidget& window, std::function<void()> minimise)
    : QWidget(&window), window_(window), minimise_(std::move(minimise)) {
  setObjectName(QStringLiteral("TitleBar"));
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  // A window manager's font, not the form's.
  setFont(QApplication::font());
  setAttribute(Qt::WA_NoMousePropagation);
  setAttribute(Qt::WA_OpaquePaintEvent);
  activationWait_.setSingleShot(true);
  activationWait_.callOnTimeout(this, [this] { FollowActivation(); });
}

void TitleBar::ExpectActivation(int waitMs) {
  activationWait_.start(waitMs);
  FollowActivation();
}

bool TitleBar::LooksActive() const {
  return window_.isActiveWindow() || activationWait_.isActive();
}

void TitleBar::FollowActivation() {
  if (LooksActive() != drawnActive_) update();
}

void TitleBar::InitOption(QStyleOptionTitleBar& option) const {
  option.initFrom(this);
  option.rect = rect();
  option.text = window_.windowTitle();
  option.icon = window_.windowIcon();
  option.subControls = kParts;
  option.titleBarFlags = kTitleBarHints;
  option.titleBarState = static_cast<int>(window_.windowState());
  if (LooksActive()) {
    option.state |= QStyle::State_Active;
    option.titleBarState |= QStyle::State_Active;
    option.palette.setCurrentColorGroup(QPalette::Active);
  } else {
    option.state &= ~QStyle::State_Active;
    option.palette.setCurrentColorGroup(QPalette::Inactive);
  }
  if (pressed_ != QStyle::SC_None) {
    option.activeSubControls = pressed_;
    option.state |= QStyle::State_Sunken;
  } else if (hovered_ != QStyle::SC_None) {
    option.activeSubControls = hovered_;
    option.state |= QStyle::State_MouseOver;
  }
}

int TitleBar::BarHeight() const {
  QStyleOptionTitleBar option;
  InitOption(option);
  return style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this);
}

void TitleBar::UpdateCaption() {
  const QRect label = LabelPlace();
  // Only where the caption was drawn and where it will be (a tick's clock is as wide as the one
  // before): it is centred in the label's place, with a shadow a pixel off.
  const QString now = window_.windowTitle();
  if (!measuredFont_ || !(font() == *measuredFont_)) {
    measuredFont_ = font();
    advances_.clear();
    lineHeight_ = QFontMetrics(font()).height();
  }
  auto around = [&](const QString& text) {
    // The characters' own advances, not the shaped line's: a tick would shape its clock once
    // more for this alone, and the margin takes what kerning moves.
    int width = 0;
    for (QChar c : text) width += Advance(c);
    const QSize size(width, lineHeight_);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(label.center());
    const int margin = lineHeight_ / 2 + 2;
    return r.adjusted(-margin, -margin, margin, margin) & label;
  };
  // The place of the caption drawn before is kept: a tick measures only the new one.
  const QRect drawn = around(now);
  const QRect area = caption_ ? captionArea_ | drawn : label;
  caption_ = now;
  captionArea_ = drawn;
  update(area);
}

QRect TitleBar::LabelPlace() {
  // The style places the caption by the bar's size, its buttons and the window's state, never by
  // the caption: a tick's clock takes the place the last one had.
  const Place key{size(),        static_cast<int>(window_.windowState()),
                  LooksActive(), layoutDirection(),
                  style(),       pressed_,
                  hovered_};
  if (!(key == placeKey_)) {
    QStyleOptionTitleBar option;
    InitOption(option);
    label_ = style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, this);
    placeKey_ = key;
  }
  return label_;
}

int TitleBar::Advance(QChar c) {
  // Asked of the font engine once a character: a tick's clock has the same few digits.
  const auto [at, added] = advances_.try_emplace(c.unicode(), 0);
  if (added) at->second = QFontMetrics(font()).horizontalAdvance(c);
  return at->second;
}

QStyle::SubControl TitleBar::HitAt(QPoint at) const {
  QStyleOptionTitleBar option;
  InitOption(option);
  return style()->hitTestComplexControl(QStyle::CC_TitleBar, &option, at, this);
}

void TitleBar::paintEvent(QPaintEvent* event) {
  QStyleOptionTitleBar option;
  InitOption(option);
  // The caption is drawn here, not by the style: the style measures it for an ellipsis before it
  // draws it, a third shaping of each tick's clock.
  const QString caption = std::exchange(option.text, QString());
  const QRect area = event->rect();
  const QRect label = LabelPlace();
  QPainter p(this);
  // Pixels as painted: those of the screen, or of an image the bar is rendered into.
  const QTransform device = p.deviceTransform();
  const qreal ratio = device.m11();
  const bool whole = device.type() <= QTransform::TxScale && ratio == device.m22() && ratio >= 1 &&
                     ratio == std::floor(ratio);
  // A tick's repaint: the new caption over the bar as it was drawn under the old one. At a whole
  // ratio, so that what is taken of it is whole pixels.
  const QRect span = whole && label.contains(area) ? CaptionGround(option, label, ratio) : QRect();
  if (span.contains(area)) {
    p.drawImage(
        QRectF(area), ground_,
        QRectF(0, (area.top() - label.top()) * ratio, ground_.width(), area.height() * ratio));
  } else {
    DrawBar(p, option, area);
  }
  if (label.intersects(area)) DrawCaption(p, option, label, caption);
  drawnActive_ = (option.state & QStyle::State_Active) != 0;
}

void TitleBar::DrawBar(QPainter& p, QStyleOptionTitleBar option, const QRect& area) const {
  // A part the repaint does not reach is left out of the drawing, not only clipped away: the icon
  // and buttons would be drawn for nothing. The caption's place depends on the window's hints,
  // which stay.
  for (QStyle::SubControl part :
       {QStyle::SC_TitleBarSysMenu, QStyle::SC_TitleBarMinButton, QStyle::SC_TitleBarCloseButton}) {
    if (!style()->subControlRect(QStyle::CC_TitleBar, &option, part, this).intersects(area)) {
      option.subControls &= ~QStyle::SubControls(part);
    }
  }
  // Under the style's rounded corners, the window's frame colour rather than see-through pixels.
  p.fillRect(rect(), option.palette.color(QPalette::Window));
  style()->drawComplexControl(QStyle::CC_TitleBar, &option, &p, this);
}

QRect TitleBar::CaptionGround(const QStyleOptionTitleBar& option, const QRect& label, qreal ratio) {
  const Ground key{label, size(), ratio, option.palette.cacheKey(),
                   (option.titleBarState & QStyle::State_Active) != 0};
  if (!(key == groundKey_)) {
    auto column = [&](int x) {
      QImage image(QSize(1, label.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      QPainter g(&image);
      g.translate(-x, -label.top());
      DrawBar(g, option, QRect(x, label.top(), 1, label.height()));
      return image;
    };
    // The style's bar is one gradient from top to bottom where a caption goes, whose ends meet
    // the icon and the buttons: one column of it stands for all between a caption's margins,
    // where those are the same as the middle.
    constexpr int kMargin = 7;
    ground_ = column(label.center().x());
    groundSpan_ = label.adjusted(kMargin, 0, -kMargin, 0);
    if (ground_ != column(groundSpan_.left()) || ground_ != column(groundSpan_.right())) {
      ground_ = QImage();
      groundSpan_ = QRect();
    }
    groundKey_ = key;
  }
  return groundSpan_;
}

void TitleBar::DrawCaption(QPainter& p, const QStyleOptionTitleBar& option, const QRect& label,
                           const QString& caption) {
  // As the style draws it: centred in the label's place, cut with an ellipsis where it is too
  // wide, a shadow a pixel off and, while active, the text in white over it. Whether it fits is
  // told by the characters' advances first, with room for what kerning adds: only a caption
  // near the edge is measured shaped.
  const QFontMetrics metrics = p.fontMetrics();
  // The style keeps 7 pixels free on each side of the cut caption.
  constexpr int kElideMargins = 14;
  const int room = label.width() - kElideMargins;
  int width = 0;
  for (QChar c : caption) width += metrics.horizontalAdvance(c);
  const QString shown =
      width + metrics.height() < room ? caption : metrics.elidedText(caption, Qt::ElideRight, room);
  const bool active = (option.titleBarState & QStyle::State_Active) != 0;
  const QColor text = option.palette.text().color();
  // Laid out once for the shadow and the text, where the painter's centred text would be: a
  // line as wide as the place, centred in it, on a whole-pixel top.
  QTextLayout layout(shown, p.font(), p.device());
  QTextOption wrapped;
  wrapped.setAlignment(Qt::AlignLeft);
  layout.setTextOption(wrapped);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    line.setLineWidth(label.width());
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
  if (!line.isValid()) return;
  const QPointF at((label.width() - line.horizontalAdvance()) / 2,
                   (label.height() - line.height()) / 2);
  p.setPen(active ? text.lighter(120) : text);
  line.draw(&p, QPointF(label.topLeft() + QPoint(1, 1)) + at);
  if (active) {
    p.setPen(Qt::white);
    line.draw(&p, QPointF(label.topLeft()) + at);
  }
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QStyle::SubControl hit = HitAt(event->position().toPoint());
  if (hit == QStyle::SC_TitleBarMinButton || hit == QStyle::SC_TitleBarCloseButton) {
    pressed_ = hit;  // acts on release over the same button, as a window manager's does
    update();
    return;
  }
  QWindow* handle = window_.windowHandle();
  if (!handle) return;
  // The window manager's move where it offers one (_NET_WM_MOVERESIZE); else the window follows
  // the pointer until the button is let go.
  if (handle->startSystemMove()) return;
  const std::optional<QPoint> origin = OriginOnScreen(window_.winId());
  if (origin) {
    // On the X server's own figures: a window manager may put a window a border away from where
    // it is asked to, which the drag learns as it goes.
    dragOffset_ = DevicePixels(event->globalPosition()) - *origin;
    requested_ = *origin;
    bias_ = QPoint();
  } else {
    dragOffset_ = event->globalPosition().toPoint() - handle->position();
  }
  x11Drag_ = origin.has_value();
}

QPoint TitleBar::DevicePixels(QPointF logical) const {
  return (logical * window_.devicePixelRatio()).toPoint();
}

void TitleBar::DragTo(QPoint want) {
  if (const std::optional<QPoint> now = OriginOnScreen(window_.winId())) bias_ = *now - requested_;
  requested_ = want - bias_;
  RequestOrigin(window_.winId(), requested_);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragOffset_) {
    if (x11Drag_) {
      // Where the last move left the window, once the window manager has placed it.
      const QPoint want = DevicePixels(event->globalPosition()) - *dragOffset_;
      QTimer::singleShot(200, this, [this, want] { DragTo(want); });
    }
    dragOffset_.reset();
  }
  if (event->button() != Qt::LeftButton || pressed_ == QStyle::SC_None) return;
  const QStyle::SubControl pressed = pressed_;
  pressed_ = QStyle::SC_None;
  update();
  if (HitAt(event->position().toPoint()) != pressed) return;
  if (pressed == QStyle::SC_TitleBarMinButton) {
    if (minimise_) {
      minimise_();
    } else {
      window_.showMinimized();
    }
  } else {
    window_.close();  // the window's close request: it asks first
  }
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
  if (dragOffset_) {
    if (!(event->buttons() & Qt::LeftButton)) {
      dragOffset_.reset();  // the release went elsewhere
    } else if (x11Drag_) {
      DragTo(DevicePixels(event->globalPosition()) - *dragOffset_);
      return;
    } else if (QWindow* handle = window_.windowHandle()) {
      handle->setPosition(event->globalPosition().toPoint() - *dragOffset_);
      return;
    }
  }
  const QStyle::SubControl hit = HitAt(event->position().toPoint());
  const QStyle::SubControl hovered =
      hit == QStyle::SC_TitleBarMinButton || hit == QStyle::SC_TitleBarCloseButton
          ? hit
          : QStyle::SC_None;
  if (hovered != hovered_) {
    hovered_ = hovered;
    update();
  }
}

void TitleBar::leaveEvent(QEvent*) {
  if (hovered_ == QStyle::SC_None) return;
  hovered_ = QStyle::SC_None;
  update();
}

bool TitleBar::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      caption_.reset();  // drawn whole as it is shown, whatever was asked while hidden
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
      // The focus came, or went elsewhere: no longer expected.
      if (window_.isActiveWindow() || event->type() == QEvent::WindowDeactivate) {
        activationWait_.stop();
      }
      FollowActivation();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace qt
