// The frame's border and caption, drawn only where a repaint reaches.
#include "qt/frame_box.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>

#include "qt/rounding.h"

namespace qt {
namespace {

void Prepare(QStaticText& text, const QString& shown, const QFont& font) {
  QString laidOut = shown;
  laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);  // the break a text layout honours
  text.setTextFormat(Qt::PlainText);
  text.setText(laidOut);
  text.prepare(QTransform(), font);
}

}  // namespace

FrameBox::FrameBox(QWidget* parent, int captionIndent)
    : QGroupBox(parent), captionIndent_(captionIndent) {}

void FrameBox::SetCaption(const QString& caption) {
  setTitle(caption);
  Prepare(title_, caption, font());
}

void FrameBox::paintEvent(QPaintEvent* event) {
  // A tick repaints the label inside the frame, and the frame behind it: only what the repaint
  // reaches is drawn.
  const QRect area = event->rect();
  QPainter p(this);
  const int top = QFontMetrics(font()).height() / 2;
  const QRect border = rect().adjusted(0, top, -1, -1);
  if (!border.adjusted(2, 2, -2, -2).contains(area)) {
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(border.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(border.adjusted(1, 1, 0, 0));
  }
  const QRect caption(QPoint(captionIndent_, 0), Ceil(title_.size()));
  if (title().isEmpty() || !caption.intersects(area)) return;
  const QPoint at = caption.topLeft();
  p.fillRect(caption, palette().color(QPalette::Window));
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawStaticText(at, title_);
}

void FrameBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) Prepare(title_, title(), font());
  QGroupBox::changeEvent(event);
}

}  // namespace qt
