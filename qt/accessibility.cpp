// The accessible interfaces of the self-drawn controls: labels a reader can read, the frame as a
// panel, the lists named by the heading over them with their own pop-up's items, the own title bar
// with buttons it can press, and the window as a frame named by its caption.
#include "qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWindow>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "qt/drop_down_list.h"
#include "qt/form_window.h"
#include "qt/frame_box.h"
#include "qt/text_label.h"
#include "qt/title_bar.h"

namespace qt {
namespace {

// Gives assistive technology a view of widgets that paint themselves, through Qt's accessibility
// framework. Once the factory is installed, Qt calls it when an object's interface is asked for,
// and the object's dynamic type decides which interface it gets. Pop-up rows and title bar buttons
// are no widgets, so their parent's interface creates them on demand and owns them. Changes travel
// the other way: the functions at the end build events on the stack and send them if someone
// listens. Both creation paths share one counter, and events and the listening test share one
// replaceable listener.
int made = 0;
// While set, it receives the events in place of Qt and makes Listening() true with no reader
// running. The event it gets is a local of the sender, so the pointer must not be kept after the
// call.
void (*listener)(QAccessibleEvent*) = nullptr;

// Whether an assistive technology listens: only then is it told of changes, and the interfaces
// that takes made.
bool Listening() {
  return listener || QAccessible::isActive();
}

void Tell(QAccessibleEvent& event) {
  if (listener) {
    listener(&event);
  } else {
    QAccessible::updateAccessibility(&event);
  }
}

// The text as one line, as a reader says a name: the lines joined, the runs of spaces that place
// the text in its control gone.
QString Spoken(const QString& text) {
  // Trims both ends and turns each run of white space, line breaks included, into one space:
  // "JAM\n   MENIT" becomes "JAM MENIT".
  return text.simplified();
}

// Interfaces of parts that are no widgets of their own (a pop-up's items, the title bar's
// buttons), made as a reader first asks for one, kept in Qt's cache with ids for as long as their
// owner lasts.
class PartOwner {
 public:
  PartOwner() = default;
  // A copy would hold the same pointers, and both owners would delete the parts.
  PartOwner(const PartOwner&) = delete;
  PartOwner& operator=(const PartOwner&) = delete;
  ~PartOwner() {
    for (QAccessibleInterface* part : parts_) {
      // Deleting through Qt also takes the part out of the cache; a plain delete would leave its
      // id pointing at freed memory. Slots that were never asked for are null and skipped.
      if (part) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(part));
    }
  }

  // Returns the part in slot `index`, calling `make` on the first request only. There is no upper
  // bound here: callers check the index against their child count first, or the vector would grow
  // to fit it.
  template <class Make>
  QAccessibleInterface* Part(int index, Make make) const {
    if (index < 0) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    // Slots may be filled in any order: asking for part 3 first grows the vector to four, with 0
    // to 2 null until their turn.
    if (at >= parts_.size()) parts_.resize(at + 1, nullptr);
    if (!parts_[at]) {
      parts_[at] = make();
      // A part has no QObject by which Qt could find it, so it is entered in the cache by hand,
      // which gives it the id that readers refer to it by.
      QAccessible::registerAccessibleInterface(parts_[at]);
      ++made;
    }
    return parts_[at];
  }

  // Compares addresses without following them. A part not handed out by this owner is not found
  // and gives -1.
  int IndexOf(const QAccessibleInterface* part) const {
    const auto found = std::find(parts_.begin(), parts_.end(), part);
    return found == parts_.end() ? -1 : static_cast<int>(found - parts_.begin());
  }

 private:
  // Slot i holds part i. Mutable because Qt's child() is const, yet the first request has to
  // create and remember the part.
  mutable std::vector<QAccessibleInterface*> parts_;
};

// A part drawn by a widget: no children, the widget's window, and what its owner says of it.
class PartInterface : public QAccessibleInterface {
 public:
  PartInterface(QWidget* owner, int index) : owner_(owner), index_(index) {}

  // The QPointer turns null when the widget is destroyed, so an interface still held after that
  // reports itself invalid instead of reaching into freed memory.
  bool isValid() const override { return !owner_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    // Asks Qt rather than storing a pointer, so the answer is the cached interface of the owner.
    return owner_ ? QAccessible::queryAccessibleInterface(owner_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}

 protected:
  QPointer<QWidget> owner_;
  int index_;
};

// ---------------------------------------------------------------- labels

class LabelInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LabelInterface(TextLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Spoken(label()->text());
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The text interface is a second base class at its own address inside the object. The cast
    // adjusts the pointer; returning plain `this` as void* would hand Qt the wrong base.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // The text as shown, its lines apart; no selection, no caret.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString all = label()->text();
    // The start is clamped first because it is the lower bound for the end, and std::clamp needs
    // its bounds in order. For "JAM", (1, -1) gives "AM", a negative end meaning the end of the
    // text, and (5, 9) becomes (3, 3), which gives an empty string.
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    endOffset = endOffset < 0 ? static_cast<int>(all.size())
                              : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
  }
  // Counts UTF-16 units with line breaks included, the same units the offsets here use.
  int characterCount() const override { return static_cast<int>(label()->text().size()); }
  QRect characterRect(int offset) const override {
    // Line by line, as the label lays its lines out from its top left.
    const QString all = label()->text();
    if (offset < 0 || offset >= all.size()) return {};
    const QFontMetrics metrics(label()->font());
    const int line = static_cast<int>(all.left(offset).count(QLatin1Char('\n')));
    // (lastIndexOf from -1 would search from the end.)
    const int lineStart =
        offset == 0 ? 0 : static_cast<int>(all.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
    const int x = metrics.horizontalAdvance(all.mid(lineStart, offset - lineStart));
    const QRect box(x, line * metrics.height(), metrics.horizontalAdvance(all.at(offset)),
                    metrics.height());
    // Readers expect screen coordinates, while the box so far is relative to the label.
    return box.translated(label()->mapToGlobal(QPoint(0, 0)));
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  // The constructor accepts nothing but a TextLabel, so the cast needs no check.
  TextLabel* label() const { return static_cast<TextLabel*>(widget()); }
};

// ---------------------------------------------------------------- the frame

class FrameInterface final : public QAccessibleWidget {
 public:
  explicit FrameInterface(FrameBox* frame) : QAccessibleWidget(frame, QAccessible::Grouping) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Spoken(static_cast<QGroupBox*>(widget())->title());
    return QAccessibleWidget::text(t);
  }
};

// ---------------------------------------------------------------- the lists and their pop-up

// The label over `list` that names it, and the word of its text that stands over the list (the
// heading "JAM MENIT" names the list under each of its words); none where no label stands over it.
std::pair<TextLabel*, QString> Heading(const QWidget& list) {
  // Stays empty when no word overlaps the list, so callers test for a null label or an empty word.
  std::pair<TextLabel*, QString> best{nullptr, {}};
  int bestOverlap = 0;
  if (!list.parentWidget()) return best;
  // List and siblings share a parent, so their geometries are in the same coordinates and compare
  // directly.
  const QRect under = list.geometry();
  for (QObject* sibling : list.parentWidget()->children()) {
    auto* label = dynamic_cast<TextLabel*>(sibling);
    // Any label whose top is above the list's top is a candidate, however far up; the horizontal
    // overlap then decides.
    if (!label || label->geometry().top() >= under.top()) continue;
    const QString first = label->text().section(QLatin1Char('\n'), 0, 0);
    const QFontMetrics metrics(label->font());
    for (qsizetype start = 0; start < first.size();) {
      if (first.at(start).isSpace()) {
        ++start;
        continue;
      }
      qsizetype end = start;
      while (end < first.size() && !first.at(end).isSpace()) ++end;
      // Measures the whole text before the word, not the word alone, so that spaces used to
      // position it count. This takes the text to begin at the label's left edge.
      const int left = label->x() + metrics.horizontalAdvance(first.left(start));
      const int right = label->x() + metrics.horizontalAdvance(first.left(end));
      // QRect::right() is the last column inside, hence the + 1. A word from 10 to 40 over a list
      // at 30, 50 wide, overlaps by min(40, 80) - max(10, 30) = 10; the result is negative when
      // they lie apart.
      const int overlap = std::min(right, under.right() + 1) - std::max(left, under.left());
      // Starting from 0, a word that merely touches the list does not count, and on a tie the one
      // found first stays.
      if (overlap > bestOverlap) {
        bestOverlap = overlap;
        best = {label, first.mid(start, end - start)};
      }
      start = end;
    }
  }
  return best;
}

class ListInterface final : public QAccessibleWidget {
 public:
  explicit ListInterface(DropDownList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        // Worked out at each request, so it follows the current layout and text. Without a heading
        // the chosen entry serves, so that the list is not nameless.
        const QString heading = Heading(*list()).second;
        return heading.isEmpty() ? list()->currentText() : heading;
      }
      case QAccessible::Value:
        return list()->currentText();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    // `match` is a set of flags, so the label is added to whatever the base class found rather
    // than replacing it.
    if (match & QAccessible::Label) {
      if (TextLabel* label = Heading(*list()).first) {
        found.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
      }
    }
    return found;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // Read from the pop-up itself, the same test childCount() uses, so an expanded list is one
    // that has a child.
    s.expanded = list()->popup() != nullptr;
    s.collapsed = !s.expanded;
    return s;
  }

  // Its pop-up while it is open, the list the user sees; nothing else.
  int childCount() const override { return list()->popup() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    // The query goes through Make and yields the PopupInterface, whose parent() leads back here;
    // the two must agree for a reader to walk the tree both ways.
    return index == 0 && list()->popup() ? QAccessible::queryAccessibleInterface(list()->popup())
                                         : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Compares the objects behind the interfaces. Parts such as items have a null object and so
    // cannot match.
    return child && list()->popup() && child->object() == list()->popup() ? 0 : -1;
  }

  QStringList actionNames() const override {
    return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    // Press and show-menu both toggle the pop-up; other actions are the base class's own.
    if (name != pressAction() && name != showMenuAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    // Out of the reader's call: the pop-up takes the keyboard and the mouse.
    QPointer<DropDownList> list = this->list();
    // Queued, so the call returns to the reader before anything opens. Whether to show or hide is
    // decided when the lambda runs: two presses in a row open the pop-up and close it again. The
    // list may be destroyed in between, hence the QPointer.
    QMetaObject::invokeMethod(
        list,
        [list] {
          if (!list) return;
          if (list->popup()) {
            list->hidePopup();
          } else {
            list->showPopup();
          }
        },
        Qt::QueuedConnection);
  }

 private:
  DropDownList* list() const { return static_cast<DropDownList*>(widget()); }
};

class ItemInterface final : public PartInterface {
 public:
  ItemInterface(ListPopup* popup, int index) : PartInterface(popup, index) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !popup()) return {};
    return popup()->list().itemText(index_);
  }
  QRect rect() const override {
    ListPopup* p = popup();
    if (!p) return {};
    const QRect row = p->RowRect(index_);
    // An empty row is one the pop-up does not show. It gives a null rectangle, since shifting it
    // would report a position for something not on screen.
    return row.isEmpty() ? QRect() : row.translated(p->mapToGlobal(QPoint(0, 0)));
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    ListPopup* p = popup();
    if (!p) {
      s.invalid = true;
      return s;
    }
    s.selectable = s.focusable = true;
    // Both states follow the highlight as it moves, not the entry the list currently has chosen.
    s.selected = s.focused = p->highlighted() == index_;
    s.offscreen = p->RowRect(index_).isEmpty();
    return s;
  }

 private:
  // Once the popup is gone the cast yields null, which each caller tests before use.
  ListPopup* popup() const { return static_cast<ListPopup*>(owner_.data()); }
};

class PopupInterface final : public QAccessibleWidget {
 public:
  explicit PopupInterface(ListPopup* popup) : QAccessibleWidget(popup, QAccessible::List) {}

  QString text(QAccessible::Text t) const override {
    // Borrows the name from the list's interface, so the open pop-up is announced under the same
    // heading as its list.
    if (t == QAccessible::Name)
      return QAccessible::queryAccessibleInterface(&popup()->list())->text(t);
    return QAccessibleWidget::text(t);
  }
  // The list it drops from holds it, though it is a window of its own.
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(&popup()->list());
  }
  int childCount() const override { return popup()->list().count(); }
  QAccessibleInterface* child(int index) const override {
    // The count is read from the list at each call, so an index past its present end is refused
    // before PartOwner could make an item for it.
    if (index < 0 || index >= childCount()) return nullptr;
    ListPopup* p = popup();
    return items_.Part(index, [p, index] { return new ItemInterface(p, index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return items_.IndexOf(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    ListPopup* p = popup();
    // The point arrives in screen coordinates, while ItemAt works in the pop-up's own.
    const int item = p->ItemAt(p->mapFromGlobal(QPoint(x, y)));
    return item >= 0 ? child(item) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    // With nothing highlighted the index is negative, and child() turns that into null.
    return popup()->hasFocus() ? child(popup()->highlighted()) : nullptr;
  }

 private:
  ListPopup* popup() const { return static_cast<ListPopup*>(widget()); }
  PartOwner items_;
};

// ---------------------------------------------------------------- the own title bar

constexpr std::array<QStyle::SubControl, 2> kButtons{QStyle::SC_TitleBarMinButton,
                                                     QStyle::SC_TitleBarCloseButton};

// One of the title bar's two buttons, picked by its index in kButtons. The style draws them, so
// place and action are worked out here from the bar and its window.
class BarButtonInterface final : public PartInterface, public QAccessibleActionInterface {
 public:
  BarButtonInterface(QWidget* bar, int index) : PartInterface(bar, index) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    return kButtons[Part()] == QStyle::SC_TitleBarMinButton ? QStringLiteral("Minimise")
                                                            : QStringLiteral("Close");
  }
  QRect rect() const override {
    QWidget* bar = owner_.data();
    if (!bar || bar->isHidden()) return {};
    QStyleOptionTitleBar option;
    // The style computes a button's place from this option. Its rectangle, buttons and flags have
    // to match those the bar is painted with, or readers would be pointed beside the visible
    // button.
    option.initFrom(bar);
    option.rect = bar->rect();
    option.subControls = QStyle::SC_TitleBarMinButton | QStyle::SC_TitleBarCloseButton;
    option.titleBarFlags = kTitleBarHints;
    const QRect at =
        bar->style()->subControlRect(QStyle::CC_TitleBar, &option, kButtons[Part()], bar);
    return at.translated(bar->mapToGlobal(QPoint(0, 0)));
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    QWidget* bar = owner_.data();
    if (!bar) {
      s.invalid = true;
      return s;
    }
    // Also true when the window around the bar is hidden. doAction() makes the same test, so a
    // button reported invisible does nothing when pressed.
    s.invisible = !bar->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    QWidget* bar = owner_.data();
    if (name != pressAction() || !bar || !bar->isVisible()) return;
    // As a click on the button does, out of the reader's call: a close request asks first, in a
    // box of its own.
    QPointer<QWidget> window = bar->window();
    // Settled before queuing, so that the lambda holds no pointer to this interface, which may be
    // gone when it runs.
    const bool minimise = kButtons[Part()] == QStyle::SC_TitleBarMinButton;
    QMetaObject::invokeMethod(
        window,
        [window, minimise] {
          if (!window) return;
          if (minimise) {
            window->showMinimized();
          } else {
            // Goes through the window's close event, so the window can still refuse, as with a
            // click.
            window->close();
          }
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The index is within kButtons because TitleBarInterface::child() checks it before making a
  // button.
  std::size_t Part() const { return static_cast<std::size_t>(index_); }
};

class TitleBarInterface final : public QAccessibleWidget {
 public:
  explicit TitleBarInterface(TitleBar* bar) : QAccessibleWidget(bar, QAccessible::TitleBar) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->window()->windowTitle();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return static_cast<int>(kButtons.size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    QWidget* bar = widget();
    return buttons_.Part(index, [bar, index] { return new BarButtonInterface(bar, index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return buttons_.IndexOf(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      // Buttons are made here if nobody asked for them yet. A hidden bar gives empty rectangles,
      // which contain no point, so the search ends in null.
      if (child(i)->rect().contains(x, y)) return child(i);
    }
    return nullptr;
  }

 private:
  PartOwner buttons_;
};

// ---------------------------------------------------------------- the window

class WindowInterface final : public QAccessibleWidget {
 public:
  // Sets the role and leaves the rest to QAccessibleWidget, which names a window by its title.
  explicit WindowInterface(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// Goes by the object's real type and ignores the class name Qt passes. Null, for any other object,
// leaves it to Qt's remaining factories and its standard interfaces.
QAccessibleInterface* Make(const QString&, QObject* object) {
  QAccessibleInterface* iface = nullptr;
  if (auto* label = dynamic_cast<TextLabel*>(object)) {
    iface = new LabelInterface(label);
  } else if (auto* frame = dynamic_cast<FrameBox*>(object)) {
    iface = new FrameInterface(frame);
  } else if (auto* list = dynamic_cast<DropDownList*>(object)) {
    iface = new ListInterface(list);
  } else if (auto* popup = dynamic_cast<ListPopup*>(object)) {
    iface = new PopupInterface(popup);
  } else if (auto* bar = dynamic_cast<TitleBar*>(object)) {
    iface = new TitleBarInterface(bar);
  } else if (auto* window = dynamic_cast<FormWindow*>(object)) {
    iface = new WindowInterface(window);
  }
  if (iface) ++made;
  return iface;
}

}  // namespace

void InstallAccessibility() {
  // Needed before a reader's first query: Qt caches an object's interface, so one made earlier
  // would stay the standard kind.
  QAccessible::installFactory(Make);
}

void ListenAsIfAReaderDid(void (*tell)(QAccessibleEvent*)) {
  // Passing nullptr hands the events back to Qt.
  listener = tell;
}

int AccessibleInterfacesMade() {
  // Counts creations from Make and PartOwner together, and does not go down when an interface is
  // deleted.
  return made;
}

void TellTextChanged(QWidget& label, const QString& before, const QString& now) {
  if (!Listening()) return;
  // From the first character that differs: a tick changes the clock at the end.
  int same = 0;
  const int common = static_cast<int>(std::min(before.size(), now.size()));
  while (same < common && before.at(same) == now.at(same)) ++same;
  // From "00:10:05" to "00:10:04" the first seven characters agree, so the event says that at 7
  // "5" was replaced by "4", and a reader need not repeat the whole time.
  QAccessibleTextUpdateEvent changed(&label, same, before.mid(same), now.mid(same));
  Tell(changed);
  // The label's name is derived from the same text, so it has changed as well.
  QAccessibleEvent named(&label, QAccessible::NameChanged);
  Tell(named);
}

void TellCaptionChanged(QWidget& window) {
  if (!Listening()) return;
  QAccessibleEvent named(&window, QAccessible::NameChanged);
  Tell(named);
  // The title bar's interface takes its name from the window's title, so it needs an event of its
  // own. A window without such a bar sends just the first.
  if (auto* bar = window.findChild<TitleBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    QAccessibleEvent barNamed(bar, QAccessible::NameChanged);
    Tell(barNamed);
  }
}

void TellHighlighted(ListPopup& popup, int item) {
  if (!Listening() || !popup.isVisible() || item < 0) return;
  QAccessibleEvent selected(&popup, QAccessible::Selection);
  // The event is addressed to the pop-up with the row's index, which Qt resolves through
  // PopupInterface::child().
  selected.setChild(item);
  Tell(selected);
  // Focus is announced under the same condition as in focusChild(), so the event and a later query
  // agree.
  if (!popup.hasFocus()) return;
  QAccessibleEvent focused(&popup, QAccessible::Focus);
  focused.setChild(item);
  Tell(focused);
}

}  // namespace qt
