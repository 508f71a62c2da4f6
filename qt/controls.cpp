// The label and the frame painted from text laid out once per change; the keys of a command button.
#include "qt/controls.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QStringList>
#include <QStringListModel>
#include <QStyle>
#include <QTransform>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

#include "qt/accessibility.h"

namespace qt {
namespace {

// The pop-up's border, in pixels.
constexpr int kBorder = 1;

constexpr int kNotTyped = -2;

// The item a key typed into `list` finds (-1: none), or kNotTyped when the key types no text
// (Space opens a closed list).
int TypedItem(TypeAhead& typed, const QComboBox& list, int current, const QKeyEvent& event) {
  const QString text = event.text();
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (text.isEmpty() || !text.at(0).isPrint() || text == QLatin1String(" ") ||
      (modifiers & ~Qt::ShiftModifier) != 0 || list.count() == 0) {
    return kNotTyped;
  }
  return typed.Find(list, current, text);
}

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

int TypeAhead::Find(const QComboBox& list, int current, const QString& text) {
  const bool more = !typed_.isEmpty() && since_.isValid() &&
                    since_.elapsed() < QApplication::keyboardInputInterval();
  typed_ = more ? typed_ + text : text;
  since_.start();
  const int count = list.count();
  const int start = current < 0 ? 0 : (more ? current : current + 1);
  for (int step = 0; step < count; ++step) {
    const int item = (start + step) % count;
    if (list.itemText(item).startsWith(typed_, Qt::CaseInsensitive)) return item;
  }
  return -1;
}

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {
  setModel(new QStringListModel(this));
}

void DropDownList::showPopup() {
  if (count() == 0) return;
  if (!popup_) popup_ = new ListPopup(*this);
  popup_->Open();
}

void DropDownList::PopupClosed(ListPopup* popup) {
  // Made again at the next opening: kept, a closed pop-up would hold its window's pixels and
  // objects for the rest of the period.
  if (popup != popup_) return;
  popup_ = nullptr;
  popup->deleteLater();
}

void DropDownList::hidePopup() {
  if (popup_) popup_->hide();
}

void DropDownList::Pick(int index) {
  hidePopup();
  if (index < 0 || index >= count()) return;
  setCurrentIndex(index);
  emit activated(index);
  emit textActivated(itemText(index));
}

void DropDownList::changeEvent(QEvent* event) {
  // Qt's list would make its own pop-up here to give it the font; this list's takes the list's
  // font when it opens.
  if (event->type() == QEvent::FontChange) {
    QWidget::changeEvent(event);
    return;
  }
  QComboBox::changeEvent(event);
}

void DropDownList::mousePressEvent(QMouseEvent* event) {
  // Qt's list makes its own pop-up on a press before it opens one: this list opens its own.
  if (event->button() == Qt::LeftButton) {
    showPopup();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void DropDownList::keyPressEvent(QKeyEvent* event) {
  // Qt's list finds a typed item with its pop-up's list view, which it makes for that.
  if (const int found = TypedItem(typed_, *this, currentIndex(), *event); found != kNotTyped) {
    if (found >= 0 && found != currentIndex()) {
      setCurrentIndex(found);
      emit activated(found);
      emit textActivated(itemText(found));
    }
    return;
  }
  QComboBox::keyPressEvent(event);
}

ListPopup::ListPopup(DropDownList& list)
    : QWidget(&list, Qt::Popup | Qt::FramelessWindowHint), list_(list) {
  setAttribute(Qt::WA_WindowPropagation);  // the list's font and palette, though it is a window
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->hide();
  connect(bar_, &QScrollBar::valueChanged, this, [this](int first) { ShowFrom(first); });
}

void ListPopup::Open() {
  const int count = list_.count();
  setFont(list_.font());
  rowHeight_ = std::max(1, QFontMetrics(font()).height());
  rows_ = std::clamp(count, 1, std::max(1, list_.maxVisibleItems()));
  const bool scrolls = count > rows_;
  const int barWidth =
      scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
  const QSize size(std::max(list_.width(), barWidth + 2 * kBorder + rowHeight_),
                   rows_ * rowHeight_ + 2 * kBorder);
  // Below the list, or above it where the screen would cut the rows off.
  QPoint at = list_.mapToGlobal(QPoint(0, list_.height()));
  if (const QScreen* screen = list_.screen()) {
    const QRect room = screen->availableGeometry();
    if (at.y() + size.height() > room.bottom() + 1 &&
        list_.mapToGlobal(QPoint()).y() - size.height() >= room.top()) {
      at.setY(list_.mapToGlobal(QPoint()).y() - size.height());
    }
    at.setX(
        std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
  }
  setGeometry(QRect(at, size));
  bar_->setVisible(scrolls);
  if (scrolls) {
    bar_->setGeometry(width() - kBorder - barWidth, kBorder, barWidth, height() - 2 * kBorder);
    bar_->setRange(0, count - rows_);
    bar_->setPageStep(rows_);
    bar_->setSingleStep(1);
  }
  first_ = 0;
  bar_->setValue(0);
  typed_.Clear();
  Highlight(std::max(0, list_.currentIndex()));
  show();
  setFocus(Qt::PopupFocusReason);
  TellHighlighted(*this, highlighted_);
}

QRect ListPopup::Rows() const {
  const int barWidth = bar_->isVisible() ? bar_->width() : 0;
  return rect().adjusted(kBorder, kBorder, -kBorder - barWidth, -kBorder);
}

int ListPopup::ItemAt(QPoint at) const {
  const QRect rows = Rows();
  if (!rows.contains(at)) return -1;
  const int item = first_ + (at.y() - rows.top()) / rowHeight_;
  return item < list_.count() ? item : -1;
}

void ListPopup::ShowFrom(int first) {
  first = std::clamp(first, 0, std::max(0, list_.count() - rows_));
  if (first == first_) return;
  first_ = first;
  if (bar_->value() != first) bar_->setValue(first);
  update(Rows());
}

void ListPopup::Highlight(int item) {
  if (list_.count() == 0) return;
  item = std::clamp(item, 0, list_.count() - 1);
  if (item < first_) {
    ShowFrom(item);
  } else if (item >= first_ + rows_) {
    ShowFrom(item - rows_ + 1);
  }
  if (item == highlighted_) return;
  highlighted_ = item;
  update(Rows());
  TellHighlighted(*this, item);
}

QRect ListPopup::RowRect(int item) const {
  if (item < first_ || item >= first_ + rows_ || item >= list_.count()) return {};
  const QRect rows = Rows();
  return {rows.left(), rows.top() + (item - first_) * rowHeight_, rows.width(), rowHeight_};
}

void ListPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& colours = palette();
  p.fillRect(rect(), colours.color(QPalette::Base));
  p.setPen(colours.color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect rows = Rows();
  p.setClipRect(rows);
  const QFontMetrics metrics(font());
  // The text a few pixels in from the left, as the list itself shows its item.
  const int indent = std::max(2, metrics.averageCharWidth() / 3);
  for (int i = 0; i < rows_ && first_ + i < list_.count(); ++i) {
    const int item = first_ + i;
    const QRect row(rows.left(), rows.top() + i * rowHeight_, rows.width(), rowHeight_);
    const bool lit = item == highlighted_;
    if (lit) p.fillRect(row, colours.color(QPalette::Highlight));
    p.setPen(colours.color(lit ? QPalette::HighlightedText : QPalette::Text));
    p.drawText(row.adjusted(indent, 0, -indent, 0), Qt::AlignLeft | Qt::AlignVCenter,
               list_.itemText(item));
  }
}

void ListPopup::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  // As Qt's own list's pop-up: Alt+Down closes it, Alt+Up moves up as Up does.
  if (key == Qt::Key_Escape || (key == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
      (key == Qt::Key_Down && modifiers == Qt::AltModifier)) {
    hide();
    return;
  }
  if (key == Qt::Key_Up && modifiers == Qt::AltModifier) {
    Highlight(highlighted_ - 1);
    return;
  }
  if (modifiers == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Select:
        list_.Pick(highlighted_);
        return;
      case Qt::Key_Up:
        Highlight(highlighted_ - 1);
        return;
      case Qt::Key_Down:
        Highlight(highlighted_ + 1);
        return;
      case Qt::Key_PageUp:
        Highlight(highlighted_ - rows_ + 1);
        return;
      case Qt::Key_PageDown:
        Highlight(highlighted_ + rows_ - 1);
        return;
      case Qt::Key_Home:
        Highlight(0);
        return;
      case Qt::Key_End:
        Highlight(list_.count() - 1);
        return;
      default:
        break;
    }
  }
  if (const int found = TypedItem(typed_, list_, highlighted_, *event); found != kNotTyped) {
    if (found >= 0) Highlight(found);
    return;
  }
  QWidget::keyPressEvent(event);
}

void ListPopup::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!rect().contains(at)) {
    // A press on the list itself only closes the pop-up; one elsewhere goes on to where it is.
    const QPoint onList = list_.mapFromGlobal(event->globalPosition().toPoint());
    setAttribute(Qt::WA_NoMouseReplay, list_.rect().contains(onList));
    hide();
    return;
  }
  if (const int item = ItemAt(at); item >= 0) Highlight(item);
}

void ListPopup::mouseMoveEvent(QMouseEvent* event) {
  if (const int item = ItemAt(event->position().toPoint()); item >= 0) Highlight(item);
}

void ListPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const int item = ItemAt(event->position().toPoint()); item >= 0) list_.Pick(item);
}

void ListPopup::wheelEvent(QWheelEvent* event) {
  if (bar_->isVisible()) QCoreApplication::sendEvent(bar_, event);
}

void ListPopup::hideEvent(QHideEvent* event) {
  typed_.Clear();
  list_.update();
  QWidget::hideEvent(event);
  list_.PopupClosed(this);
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

}  // namespace qt
