// The drop-down list answers the keyboard key for key as Qt's own combo box does under the same
// style: the same keys fed to both, closed and open, leave the same value, the same open pop-up
// with the same highlight, and the same picks reported.
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "qt/drop_down_list.h"
#include "qt_support.h"

namespace qttest {
namespace {

// An entry such as {Qt::Key_F4} leaves the modifiers at their default, so only the Alt
// combinations name them.
struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct Outcome {
  int current = -1;
  bool open = false;
  int highlighted = -1;  // in the open pop-up
  int activated = 0;
  bool focusLeft = false;  // the keyboard went on to the next control
  // The comparison takes in each field, so a field added here has to be filled in both branches of
  // Feed, and printed below, or a mismatch is hard to read.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{current " << o.current << ", open " << o.open << ", highlighted " << o.highlighted
             << ", activated " << o.activated << ", focus left " << o.focusLeft << "}";
}

// A window with the list under test and a control after it in the tab order.
struct Stand {
  QWidget window;
  QComboBox* list;
  QWidget* next;
  int activated = 0;

  // The window becomes the list's owner through setParent, so the pointer released here is deleted
  // with the window.
  explicit Stand(std::unique_ptr<QComboBox> made) : list(made.release()) {
    list->setParent(&window);
    QStringList items;
    for (int i = 0; i < 60; ++i) items << QString::number(i);
    list->addItems(items);
    list->setMaxVisibleItems(form1::kDropDownRows);
    list->setGeometry(10, 10, 57, 40);
    next = new QComboBox(&window);
    next->setGeometry(100, 10, 57, 40);
    // Connected once the items are in. QComboBox emits activated for a user's pick, not for
    // setCurrentIndex, so the starting row that Feed sets is not counted.
    QObject::connect(list, &QComboBox::activated, list, [this] { ++activated; });
    window.resize(200, 100);
  }
};

class Keyboard : public ::testing::Test {
 protected:
  // Shows the stand, gives the list the focus, sends the keys one by one and reads the state they
  // leave. `ours` must be true only for a stand made with a DropDownList, because the cast below
  // is unchecked.
  static Outcome Feed(Stand& stand, int start, const std::vector<Key>& keys, bool ours) {
    stand.list->setCurrentIndex(start);
    stand.window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&stand.window));
    stand.window.activateWindow();
    stand.list->setFocus(Qt::TabFocusReason);
    // The receiver is looked up anew for each key, since the key before may have opened or closed
    // a pop-up or moved the focus. With F4, Down, Return the first goes to the list and the next
    // two to whatever pop-up it opened.
    for (const Key& k : keys) {
      // Where the keyboard is: in an open pop-up, the widget within it that has the focus.
      QWidget* to = QApplication::activePopupWidget();
      if (to && to->focusWidget()) to = to->focusWidget();
      if (!to) to = QApplication::focusWidget();
      if (!to) to = stand.list;
      QTest::keyClick(to, k.key, k.modifiers);
    }
    Outcome o;
    o.current = stand.list->currentIndex();
    o.activated = stand.activated;
    o.focusLeft = QApplication::focusWidget() == stand.next;
    if (ours) {
      auto* list = static_cast<qt::DropDownList*>(stand.list);
      // The pop-up pointer may still be null if no key opened it. A closed list reports -1 as its
      // highlight on both sides, so a row left over in a hidden view makes no difference.
      o.open = list->popup() && list->popup()->isVisible();
      o.highlighted = o.open ? list->popup()->highlighted() : -1;
    } else {
      o.open = stand.list->view()->isVisible();
      o.highlighted = o.open ? stand.list->view()->currentIndex().row() : -1;
    }
    // Closed only after the outcome is read, as closing first would make each case look shut. A
    // pop-up left open would be the active one and take the next stand's keys.
    stand.list->hidePopup();
    return o;
  }
};

TEST_F(Keyboard, TheListAnswersEachKeyAsQtsOwnComboBox) {
  struct Case {
    const char* what;
    int start;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"Alt+Down opens", 5, {{Qt::Key_Down, Qt::AltModifier}}},
      {"Alt+Up", 5, {{Qt::Key_Up, Qt::AltModifier}}},
      {"F4 opens", 5, {{Qt::Key_F4}}},
      {"Space opens", 5, {{Qt::Key_Space}}},
      {"Down and Up closed pick", 5, {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Up}}},
      {"Home and End closed", 5, {{Qt::Key_End}, {Qt::Key_Home}}},
      {"PageDown closed", 5, {{Qt::Key_PageDown}}},
      {"open, Down and Up move the highlight",
       5,
       {{Qt::Key_Space}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Up}}},
      {"open, Down then Return picks", 5, {{Qt::Key_F4}, {Qt::Key_Down}, {Qt::Key_Return}}},
      {"open, Down then Escape picks nothing", 5, {{Qt::Key_F4}, {Qt::Key_Down}, {Qt::Key_Escape}}},
      {"open, Alt+Up closes", 5, {{Qt::Key_F4}, {Qt::Key_Down}, {Qt::Key_Up, Qt::AltModifier}}},
      {"open, Tab", 5, {{Qt::Key_F4}, {Qt::Key_Down}, {Qt::Key_Tab}}},
      {"closed, Tab goes on", 5, {{Qt::Key_Tab}}},
      {"typed quickly, 1 then 5", 0, {{Qt::Key_1}, {Qt::Key_5}}},
      {"open, typed quickly, 1 then 5", 0, {{Qt::Key_F4}, {Qt::Key_1}, {Qt::Key_5}}},
  };
  // Each case gets two new stands, so no pick, count or focus carries over. Qt's own list runs
  // first and its outcome is the expected value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stand stock(std::make_unique<QComboBox>());
    const Outcome want = Feed(stock, c.start, c.keys, false);
    QTest::qWait(QApplication::keyboardInputInterval() + 20);  // typing afresh
    Stand ours(std::make_unique<qt::DropDownList>(nullptr));
    const Outcome got = Feed(ours, c.start, c.keys, true);
    QTest::qWait(QApplication::keyboardInputInterval() + 20);
    EXPECT_EQ(got, want);
  }
}

using FirstFrame = FormFixture;

// Grabs the same list twice, with and without the window attribute that tells a style to show
// keyboard focus. The pictures differ only if the attribute makes the style draw the focus, and
// the first grab is taken before the test touches the attribute.
TEST_F(FirstFrame, TheFocusShowsOnTheFirstListFromTheStart) {
  form->ShowAtStoredPlace();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QWidget* hours = form->widget(form1::ControlId::HoursList);
  ASSERT_TRUE(WaitFor([hours] { return hours->hasFocus(); }));
  const QImage ringed = hours->grab().toImage();
  form->setAttribute(Qt::WA_KeyboardFocusChange, false);
  const QImage plain = hours->grab().toImage();
  form->setAttribute(Qt::WA_KeyboardFocusChange, true);
  EXPECT_NE(ringed, plain) << "the list that has the focus shows it before any key is pressed";
}

}  // namespace
}  // namespace qttest
