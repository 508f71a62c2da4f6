// The list and its pop-up: made as it opens, let go as it closes, keys and mouse as Qt's own.
#include "qt/drop_down_list.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStringListModel>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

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

}  // namespace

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

}  // namespace qt
