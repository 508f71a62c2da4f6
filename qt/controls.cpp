// The label and the frame painted from text laid out once per change; the keys of a command button.
#include "qt/controls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <utility>

namespace platform::qt {
namespace {

QSize Ceil(QSizeF size) {
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void Prepare(QStaticText& text, const QString& shown, const QFont& font) {
  QString laidOut = shown;
  laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);  // the break a text layout honours
  text.setTextFormat(Qt::PlainText);
  text.setText(laidOut);
  text.prepare(QTransform(), font);
}

}  // namespace

TextLabel::TextLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
}

void TextLabel::SetCaption(const QString& shown) {
  setText(shown);
  LayOut();
}

void TextLabel::LayOut() {
  Prepare(text_, text(), font());
  size_ = text().isEmpty() ? QSize(0, QFontMetrics(font()).height()) : Ceil(text_.size());
  updateGeometry();
}

void TextLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(foregroundRole()));
  p.drawStaticText(QPointF(0, 0), text_);
}

void TextLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) LayOut();
  QLabel::changeEvent(event);
}

FrameBox::FrameBox(QWidget* parent, int captionIndent)
    : QGroupBox(parent), captionIndent_(captionIndent) {}

void FrameBox::SetCaption(const QString& caption) {
  setTitle(caption);
  Prepare(title_, caption, font());
}

void FrameBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int top = QFontMetrics(font()).height() / 2;
  const QRect border = rect().adjusted(0, top, -1, -1);
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(border.adjusted(0, 0, -1, -1));
  p.setPen(palette().color(QPalette::Light));
  p.drawRect(border.adjusted(1, 1, 0, 0));
  if (title().isEmpty()) return;
  const QPoint at(captionIndent_, 0);
  p.fillRect(QRect(at, Ceil(title_.size())), palette().color(QPalette::Window));
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawStaticText(at, title_);
}

void FrameBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) Prepare(title_, title(), font());
  QGroupBox::changeEvent(event);
}

CommandButton::CommandButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setFocusPolicy(Qt::StrongFocus);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    click();
    return;
  }
  QToolButton::keyPressEvent(event);
}

OptionButton::OptionButton(QWidget* parent, std::function<void()> onMove)
    : QRadioButton(parent), onMove_(std::move(onMove)) {
  setMouseTracking(true);
}

void OptionButton::mouseMoveEvent(QMouseEvent* event) {
  onMove_();
  QRadioButton::mouseMoveEvent(event);
}

}  // namespace platform::qt
