// The label and the frame painted from text laid out once per change; the keys of a command button.
#include "qt/controls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstddef>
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

TextLabel::TextLabel(QWidget* parent) : QWidget(parent) {}

QSize TextLabel::sizeHint() const {
  // Measured once there is a font to measure in: loading one it is never shown in costs time.
  if (stale_) const_cast<TextLabel*>(this)->LayOutAll();
  return size_;
}

void TextLabel::SetCaption(const QString& shown) {
  if (shown == text_ && !stale_) return;
  text_ = shown;
  const QStringList now = shown.isEmpty() ? QStringList() : shown.split(QLatin1Char('\n'));
  if (stale_) {
    lines_.clear();
    for (const QString& line : now) lines_.push_back({line, {}});
    LayOutAll();
    update();
    return;
  }
  const QFontMetricsF metrics(font());
  QRegion changed;
  const std::size_t count = std::max(lines_.size(), static_cast<std::size_t>(now.size()));
  for (std::size_t i = 0; i < count; ++i) {
    const QString* was = i < lines_.size() ? &lines_[i].text : nullptr;
    const QString* will =
        i < static_cast<std::size_t>(now.size()) ? &now[static_cast<qsizetype>(i)] : nullptr;
    if (was && will && *was == *will) continue;
    // From the first character that differs to the end of the line; a glyph may reach a little
    // beyond its advance on either side.
    qsizetype same = 0;
    if (was && will) {
      while (same < was->size() && same < will->size() && (*was)[same] == (*will)[same]) ++same;
    }
    const qreal from = same > 0 ? metrics.horizontalAdvance(will->left(same)) : 0;
    const int margin = static_cast<int>(std::ceil(metrics.height() / 4));
    const int top = static_cast<int>(std::floor(static_cast<qreal>(i) * lineHeight_));
    changed += QRect(static_cast<int>(std::floor(from)) - margin, top - margin, width(),
                     static_cast<int>(std::ceil(lineHeight_)) + 2 * margin);
  }
  lines_.resize(static_cast<std::size_t>(now.size()));
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const QString& text = now[static_cast<qsizetype>(i)];
    if (line.text == text && !line.laidOut.text().isEmpty()) continue;
    line.text = text;
    Prepare(line.laidOut, text, font());
  }
  const QSize size = Measure();
  if (size != size_) {
    size_ = size;
    updateGeometry();
    update();
  } else {
    update(changed);
  }
}

QSize TextLabel::Measure() const {
  if (lines_.empty()) return {0, QFontMetrics(font()).height()};
  qreal widest = 0;
  for (const Line& line : lines_) widest = std::max(widest, line.laidOut.size().width());
  return Ceil(QSizeF(widest, lineHeight_ * static_cast<qreal>(lines_.size())));
}

void TextLabel::LayOutAll() {
  // A line's height as a text layout stacks its lines: ascent, descent and leading, rounded up.
  const QFontMetricsF metrics(font());
  lineHeight_ = std::ceil(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading()));
  for (Line& line : lines_) Prepare(line.laidOut, line.text, font());
  size_ = Measure();
  stale_ = false;
  updateGeometry();
}

void TextLabel::paintEvent(QPaintEvent* event) {
  if (stale_) LayOutAll();
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(foregroundRole()));
  const QRect area = event->rect();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const qreal top = static_cast<qreal>(i) * lineHeight_;
    if (top > area.bottom() + 1 || top + lineHeight_ < area.top() - 1) continue;
    p.drawStaticText(QPointF(0, top), lines_[i].laidOut);
  }
}

void TextLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    stale_ = true;
    if (!text_.isEmpty()) LayOutAll();  // else when a caption or the size is first asked for
  }
  QWidget::changeEvent(event);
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

void DropDownList::showPopup() {
  opened_ = true;
  QComboBox::showPopup();
}

void DropDownList::changeEvent(QEvent* event) {
  // Until it is first opened a list has no pop-up to give the font to; the pop-up made then is
  // the list's child and takes the font from it.
  if (event->type() == QEvent::FontChange && !opened_) {
    QWidget::changeEvent(event);
    return;
  }
  QComboBox::changeEvent(event);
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
