// The label's lines laid out once per change; a change repaints from its first changed character.
#include "qt/text_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

#include "qt/accessibility.h"
#include "qt/rounding.h"

namespace qt {
namespace {

// Lays a layout's text out as a label's line: unwrapped, its leading included.
void LayOutLine(QTextLayout* layout) {
  layout->beginLayout();
  qreal height = 0;
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(std::numeric_limits<int>::max() / 256);  // as wide as it needs, unwrapped
    line.setPosition(QPointF(0, height));
    height += line.height();
    if (line.leading() < 0) height += std::ceil(line.leading());
  }
  layout->endLayout();
}

// One line of a label, laid out as a static text would lay it out, but kept to be drawn: a static
// text records the glyphs it draws through a painter of its own, which cost a tick more than the
// shaping itself.
std::unique_ptr<QTextLayout> LaidOutLine(const QString& text, const QFont& font) {
  auto layout = std::make_unique<QTextLayout>(text, font);
  layout->setCacheEnabled(true);
  LayOutLine(layout.get());
  return layout;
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
  if (shown != text_) TellTextChanged(*this, text_, shown);
  text_ = shown;
  const QStringList now = shown.isEmpty() ? QStringList() : shown.split(QLatin1Char('\n'));
  if (stale_) {
    lines_.clear();
    for (const QString& line : now) lines_.push_back({line, {}});
    // A hidden label is laid out when it is first asked its size or painted.
    if (!isHidden()) LayOutAll();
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
    // beyond its advance on either side. Where it starts is the line's width less the changed
    // end's, which is the few characters a tick changes to measure, not the rest of the line:
    // by their own advances, not shaped once more, within the margin kerning needs.
    qsizetype same = 0;
    if (was && will) {
      while (same < was->size() && same < will->size() && (*was)[same] == (*will)[same]) ++same;
    }
    qreal tail = 0;
    if (same > 0) {
      for (qsizetype c = same; c < was->size(); ++c) tail += metrics.horizontalAdvance((*was)[c]);
    }
    const qreal from = same > 0 ? std::max(0.0, lines_[i].width() - tail) : 0;
    const int margin = static_cast<int>(std::ceil(metrics.height() / 4));
    const int top = static_cast<int>(std::floor(static_cast<qreal>(i) * lineHeight_));
    changed += QRect(static_cast<int>(std::floor(from)) - margin, top - margin, width(),
                     static_cast<int>(std::ceil(lineHeight_)) + 2 * margin);
  }
  lines_.resize(static_cast<std::size_t>(now.size()));
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const QString& text = now[static_cast<qsizetype>(i)];
    if (line.text == text && line.laidOut) continue;
    line.text = text;
    if (line.laidOut) {
      // The line's layout is of the label's font still (a new one lays every line out anew):
      // a tick gives it its new text, not a new engine.
      line.laidOut->setText(text);
      LayOutLine(line.laidOut.get());
    } else {
      line.laidOut = LaidOutLine(text, font());
    }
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
  for (const Line& line : lines_) widest = std::max(widest, line.width());
  return Ceil(QSizeF(widest, lineHeight_ * static_cast<qreal>(lines_.size())));
}

void TextLabel::LayOutAll() {
  // A line's height as a text layout stacks its lines: ascent, descent and leading, rounded up.
  const QFontMetricsF metrics(font());
  lineHeight_ = std::ceil(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading()));
  for (Line& line : lines_) line.laidOut = LaidOutLine(line.text, font());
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
    if (lines_[i].laidOut) lines_[i].laidOut->draw(&p, QPointF(0, top));
  }
}

void TextLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    stale_ = true;
    // Else when a caption or the size is first asked for.
    if (!text_.isEmpty() && !isHidden()) LayOutAll();
  }
  QWidget::changeEvent(event);
}

}  // namespace qt
