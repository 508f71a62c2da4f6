// A title bar the window draws itself where the window manager would leave it without one: the
// style's own title-bar drawing, the window's caption and icon, a minimise and a close button, and
// the window manager's move for a drag.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <unordered_map>

class QPainter;

namespace qt {

// The window's hints the bar is drawn for, as a window manager would read them: a title, the
// system menu's icon, minimise and close.
inline constexpr Qt::WindowFlags kTitleBarHints =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
    Qt::WindowCloseButtonHint;

class TitleBar final : public QWidget {
 public:
  // Over the top of `window`, which it minimises (through `minimise`, if given), closes (a close
  // request, as the window manager's button makes one) and lets the window manager move, or moves
  // itself where the window manager has no move to offer.
  explicit TitleBar(QWidget& window, std::function<void()> minimise = {});

  // The bar's height in the style, for the window's width.
  int BarHeight() const;

  // Repaints only the caption: a tick changes nothing else of the bar.
  void UpdateCaption();

  // The window is about to be shown, and its window manager gives a new window the focus: the bar
  // looks active from the first frame, as a Windows window's does, not inactive for the moment
  // until the focus comes. Inactive again if no focus has come within `waitMs`.
  void ExpectActivation(int waitMs = 1000);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void InitOption(QStyleOptionTitleBar& option) const;
  // The caption's place in the style, kept for as long as what the style places it by stays.
  QRect LabelPlace();
  // A character's advance in the bar's font, kept.
  int Advance(QChar c);
  // The bar as the style draws it without a caption, where `area` reaches.
  void DrawBar(QPainter& p, QStyleOptionTitleBar option, const QRect& area) const;
  // The same under the caption's place at `ratio` device pixels a pixel, drawn once for as long
  // as the bar looks the same: where one column of it (ground_) stands for the rest, or nowhere.
  QRect CaptionGround(const QStyleOptionTitleBar& option, const QRect& label, qreal ratio);
  static void DrawCaption(QPainter& p, const QStyleOptionTitleBar& option, const QRect& label,
                          const QString& caption);
  // What a press at `at` would act on: a button, the caption (a move) or nothing.
  QStyle::SubControl HitAt(QPoint at) const;
  bool LooksActive() const;
  // Repaints the bar if it no longer looks as it was last drawn, active or not.
  void FollowActivation();

  QWidget& window_;
  std::function<void()> minimise_;
  QPoint DevicePixels(QPointF logical) const;
  // Asks for the window's top left at `want` (device pixels), less where the window manager put it
  // off the last request.
  void DragTo(QPoint want);

  // While a drag moves the window by the program itself: the pointer's offset from the window's
  // top left, on X11 in the X server's device pixels (x11Drag_), else in the toolkit's screen
  // coordinates.
  std::optional<QPoint> dragOffset_;
  bool x11Drag_ = false;
  QPoint requested_;                // the top left last asked for
  QPoint bias_;                     // how far from it the window manager put the window
  std::optional<QString> caption_;  // as last drawn, or asked to be
  QRect captionArea_;               // where that caption was drawn, with its shadow and a margin
  QStyle::SubControl pressed_ = QStyle::SC_None;
  QStyle::SubControl hovered_ = QStyle::SC_None;
  QTimer activationWait_;
  bool drawnActive_ = false;
  // What the kept ground was drawn for.
  struct Ground {
    QRect label;
    QSize size;
    qreal ratio = 0;
    qint64 palette = 0;
    bool active = false;
    bool operator==(const Ground&) const = default;
  };
  QImage ground_;
  QRect groundSpan_;
  Ground groundKey_;
  // What the kept caption place was asked for.
  struct Place {
    QSize size;
    int windowState = 0;
    bool active = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    const QStyle* style = nullptr;
    QStyle::SubControl pressed = QStyle::SC_None;
    QStyle::SubControl hovered = QStyle::SC_None;
    bool operator==(const Place&) const = default;
  };
  QRect label_;
  Place placeKey_;
  // The font the kept advances and line height are of; none before the first caption.
  std::optional<QFont> measuredFont_;
  int lineHeight_ = 0;
  std::unordered_map<char16_t, int> advances_;
};

}  // namespace qt
