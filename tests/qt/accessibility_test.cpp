// What an assistive technology finds of the self-drawn controls, through Qt's accessibility API as
// the platform bridges read it, and the changes it is told of; and that nothing is made unasked.
#include "qt/accessibility.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QComboBox>
#include <QStringList>
#include <QToolButton>
#include <vector>

#include "qt/drop_down_list.h"
#include "qt/title_bar.h"
#include "qt_support.h"

namespace qttest {
namespace {

using form1::ControlId;
using qt::AccessibleInterfacesMade;

// The event is taken apart into plain values because the QAccessibleEvent belongs to its sender
// and may be gone once the handler returns. The object is only compared by address, never
// followed.
struct Told {
  QAccessible::Event type;
  QObject* object;
  int child;
  QString inserted;  // a text update's new text
};

// Record is a plain function that captures nothing, so it reaches the running fixture's list
// through this pointer. It is null outside a Reader test, and Record then drops what it is told.
std::vector<Told>* told = nullptr;

// The cast to the text update event is valid only after the type test; other kinds of event leave
// the inserted text empty.
void Record(QAccessibleEvent* event) {
  if (!told) return;
  QString inserted;
  if (event->type() == QAccessible::TextUpdated) {
    inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
  }
  told->push_back({event->type(), event->object(), event->child(), inserted});
}

// A reader listening: every change it is told recorded.
class Reader : public FormFixture {
 protected:
  // The list is in place before the listening starts, so the first event already has somewhere to
  // go; TearDown undoes the two in the reverse order.
  void SetUp() override {
    FormFixture::SetUp();
    told = &events;
    qt::ListenAsIfAReaderDid(Record);
  }
  void TearDown() override {
    qt::ListenAsIfAReaderDid(nullptr);
    told = nullptr;
  }

  // Qt keeps one interface per object in its cache and owns it, so the tests compare these
  // pointers for identity and must not delete them.
  QAccessibleInterface* Of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }
  QAccessibleInterface* Of(ControlId id) { return Of(form->widget(id)); }
  // Both the kind and the object must match; each match adds one. The count runs over what came in
  // since the last events.clear().
  int Count(QAccessible::Event type, QObject* object) const {
    int n = 0;
    for (const Told& t : events) n += t.type == type && t.object == object;
    return n;
  }

  // Filled from SetUp on, so a test that counts clears it just before the step it measures.
  std::vector<Told> events;
};

TEST_F(Reader, EachSelfDrawnControlHasTheRoleAndTextOfItsStockCounterpart) {
  Show();
  QAccessibleInterface* window = Of(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Waktoria");

  QAccessibleInterface* heading = Of(ControlId::Heading);
  EXPECT_EQ(heading->role(), QAccessible::StaticText);
  EXPECT_EQ(heading->text(QAccessible::Name), "JAM MENIT");
  ASSERT_NE(heading->textInterface(), nullptr);
  // The range 0 to -1 stands for the whole text, which must equal the caption in the control's
  // Spec.
  EXPECT_EQ(heading->textInterface()->text(0, -1),
            QString::fromUtf8(form1::Spec(ControlId::Heading).caption));
  EXPECT_EQ(Of(ControlId::NameLabel)->text(QAccessible::Name), "Waktoria");

  QAccessibleInterface* frame = Of(ControlId::TimeFrame);
  EXPECT_EQ(frame->role(), QAccessible::Grouping);
  EXPECT_EQ(frame->text(QAccessible::Name), "Waktu Tersisa");

  struct Case {
    ControlId id;
    const char* name;
  };
  // The lists carry no caption of their own: each is named by its word of the heading "JAM MENIT",
  // and the label relation points back to that heading.
  for (const Case& c : {Case{ControlId::HoursList, "JAM"}, Case{ControlId::MinutesList, "MENIT"}}) {
    QAccessibleInterface* list = Of(c.id);
    EXPECT_EQ(list->role(), QAccessible::ComboBox);
    EXPECT_EQ(list->text(QAccessible::Name), c.name) << form1::Spec(c.id).name;
    EXPECT_EQ(list->childCount(), 0) << "closed, it holds no list: Qt's own is never made";
    const auto labelled = list->relations(QAccessible::Label);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first->object(), form->widget(ControlId::Heading));
  }
  // A pick changes the value alone; the name must stay, or a reader could no longer tell the two
  // lists apart.
  QTest::keyClicks(form->widget(ControlId::HoursList), "1");
  EXPECT_EQ(Of(ControlId::HoursList)->text(QAccessible::Value), "1");
  EXPECT_EQ(Of(ControlId::HoursList)->text(QAccessible::Name), "JAM");
}

TEST_F(Reader, TheStatusAndTheCaptionAreToldAtEveryTick) {
  Show();
  QTest::keyClicks(form->widget(ControlId::HoursList), "1");
  QTest::keyClicks(form->widget(ControlId::MinutesList), "5");
  QTest::mouseClick(Widget<QToolButton>(ControlId::StartButton), Qt::LeftButton);
  ASSERT_TRUE(form->timerRunning());
  QWidget* status = form->widget(ControlId::StatusLabel);
  // The first tick replaces the starting text by the full clock, 01:05:00. It is run before the
  // list is cleared, so that the tick measured below changes nothing but the clock, to 01:04:59.
  form->Tick();
  events.clear();
  form->Tick();
  QAccessibleInterface* label = Of(status);
  EXPECT_EQ(label->role(), QAccessible::StaticText);
  // The text interface keeps the line break and the double spaces, since character positions are
  // counted in it; the name has each run of white space folded into one space.
  EXPECT_EQ(label->textInterface()->text(0, -1),
            "Biling anda akan habis\n  Sisa waktu  : 01:04:59");
  EXPECT_EQ(label->text(QAccessible::Name), "Biling anda akan habis Sisa waktu : 01:04:59");
  // Each character where the label draws it: line by line, from its top left.
  QAccessibleTextInterface* text = label->textInterface();
  const QRect first = text->characterRect(0);
  // The break is at index 22, after "Biling anda akan habis", so the second line starts with
  // character 23.
  const QRect secondLine =
      text->characterRect(static_cast<int>(text->text(0, -1).indexOf('\n')) + 1);
  EXPECT_EQ(first.topLeft(), status->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(secondLine.left(), first.left());
  // QRect::bottom() is the last row inside the rectangle, so this lets the two lines share one
  // pixel row but no more.
  EXPECT_GT(secondLine.top(), first.bottom() - 1);
  EXPECT_EQ(Count(QAccessible::TextUpdated, status), 1);
  EXPECT_EQ(Count(QAccessible::NameChanged, status), 1);
  for (const Told& t : events) {
    if (t.type == QAccessible::TextUpdated) {
      // From 01:05:00 to 01:04:59 the start "01:0" is common, which leaves "4:59" as the new part.
      EXPECT_EQ(t.inserted, "4:59") << "only what the tick changed";
    }
  }
  EXPECT_EQ(Count(QAccessible::NameChanged, form.get()), 1) << "the window's caption, the clock";
  EXPECT_EQ(Of(form.get())->text(QAccessible::Name), "01:04:59");
}

TEST_F(Reader, TheOpenListIsThePopUpWithItsHighlightedItemFocusedAndSelected) {
  Show();
  // The cast gives access to popup(), which a plain QComboBox does not have.
  auto* list = dynamic_cast<qt::DropDownList*>(form->widget(ControlId::MinutesList));
  QTest::keyClicks(list, "5");
  list->showPopup();
  ASSERT_NE(list->popup(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->popup()));
  QAccessibleInterface* combo = Of(list);
  EXPECT_TRUE(combo->state().expanded);
  ASSERT_EQ(combo->childCount(), 1);
  QAccessibleInterface* shown = combo->child(0);
  EXPECT_EQ(shown->object(), list->popup());
  EXPECT_EQ(shown->role(), QAccessible::List);
  EXPECT_EQ(shown->parent(), combo);
  EXPECT_EQ(shown->childCount(), list->count());
  // Walks every row and checks the links both ways, parent to child and child to parent. Focused
  // and selected must both hold for the given item and may not both hold for another, and the lit
  // row must lie within the pop-up on the screen.
  auto expectLit = [&](int item) {
    for (int i = 0; i < shown->childCount(); ++i) {
      QAccessibleInterface* row = shown->child(i);
      EXPECT_EQ(row->role(), QAccessible::ListItem);
      EXPECT_EQ(row->text(QAccessible::Name), list->itemText(i));
      EXPECT_EQ(row->parent(), shown);
      EXPECT_EQ(shown->indexOfChild(row), i);
      EXPECT_EQ(row->state().focused && row->state().selected, i == item) << "item " << i;
    }
    EXPECT_EQ(shown->focusChild(), shown->child(item));
    EXPECT_TRUE(shown->child(item)->rect().intersects(list->popup()->geometry()));
  };
  expectLit(5);
  // Cleared so that the focus event looked for below can only come from the Down key.
  events.clear();
  QTest::keyClick(list->popup(), Qt::Key_Down);
  expectLit(6);
  bool focused = false;
  // The pop-up's event names the row by its child index, so the move from item 5 to item 6 shows
  // as child 6.
  for (const Told& t : events) focused |= t.type == QAccessible::Focus && t.child == 6;
  EXPECT_TRUE(focused) << "the reader is told of the new highlight";
  // The same combo interface is asked before and after: with the pop-up closed it must again
  // report no child.
  QTest::keyClick(list->popup(), Qt::Key_Escape);
  EXPECT_EQ(combo->childCount(), 0);
  EXPECT_FALSE(combo->state().expanded);
}

TEST_F(Reader, TheListOpensThroughItsAction) {
  Show();
  auto* list = dynamic_cast<qt::DropDownList*>(form->widget(ControlId::HoursList));
  QAccessibleInterface* combo = Of(list);
  ASSERT_NE(combo->actionInterface(), nullptr);
  // The results are waited for, so the test holds whether an action is carried out at once or in a
  // later turn of the event loop.
  combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  ASSERT_TRUE(WaitFor([&] { return list->popup() != nullptr; }));
  combo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(WaitFor([&] { return list->popup() == nullptr; }));
}

// A window with the own title bar, whose close requests are counted.
class Closing final : public QWidget {
 public:
  int requests = 0;

 protected:
  // Ignoring the event keeps the window open, so that its other button can still be tried after a
  // close request.
  void closeEvent(QCloseEvent* event) override {
    ++requests;
    event->ignore();
  }
};

TEST_F(Reader, TheOwnTitleBarIsATitleBarWhoseButtonsPress) {
  Closing window;
  window.setWindowTitle(QStringLiteral("00:01:05"));
  auto* bar = new qt::TitleBar(window);
  window.resize(300, 200);
  bar->setGeometry(0, 0, 300, bar->BarHeight());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QAccessibleInterface* iface = Of(bar);
  EXPECT_EQ(iface->role(), QAccessible::TitleBar);
  EXPECT_EQ(iface->text(QAccessible::Name), "00:01:05");
  ASSERT_EQ(iface->childCount(), 2);
  QStringList names;
  for (int i = 0; i < 2; ++i) {
    QAccessibleInterface* button = iface->child(i);
    names << button->text(QAccessible::Name);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->parent(), iface);
    // A button's rectangle is in screen coordinates while the bar's geometry is relative to its
    // window, so the window's position is added before the two are compared.
    EXPECT_TRUE(bar->geometry().translated(window.geometry().topLeft()).contains(button->rect()));
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_EQ(button->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
  }
  EXPECT_EQ(names, (QStringList{"Minimise", "Close"}));
  // Close goes first: the window refuses it and stays up, while minimising would change the state
  // the close request is meant to find.
  iface->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(WaitFor([&] { return window.requests == 1; })) << "a close request, as a click makes";
  iface->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(WaitFor([&] { return window.isMinimized(); }));
}

// Without a reader nothing is made beyond what Qt's own widgets ask for as they change (the one
// interface each, stock or this program's): a period's ticks and the pop-up's highlight cost
// nothing.
using NoReader = FormFixture;

TEST_F(NoReader, TicksAndTheHighlightMakeNothingWhileNoAssistiveTechnologyListens) {
  // An active reader would make interfaces of its own accord and spoil the counts below.
  ASSERT_FALSE(QAccessible::isActive());
  Show();
  auto* list = dynamic_cast<qt::DropDownList*>(form->widget(ControlId::MinutesList));
  list->showPopup();
  ASSERT_NE(list->popup(), nullptr);
  // Qt asks for the pop-up's own as it takes the focus, as it did of the plain widget's before.
  int before = AccessibleInterfacesMade();
  // Home followed by Return picks item 0, which also gives the minutes list the text that the
  // start further down needs.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_Return}) {
    QTest::keyClick(list->popup(), key);
  }
  EXPECT_EQ(AccessibleInterfacesMade(), before) << "no item of the pop-up is made";

  QTest::keyClicks(form->widget(ControlId::HoursList), "1");
  QTest::mouseClick(Widget<QToolButton>(ControlId::StartButton), Qt::LeftButton);
  ASSERT_TRUE(form->timerRunning());
  // Qt asks for the status's own as it is shown, once.
  before = AccessibleInterfacesMade();
  // The count was taken with the status already on screen, so any increase here would come from
  // the ticks themselves.
  for (int i = 0; i < 3; ++i) form->Tick();
  EXPECT_EQ(AccessibleInterfacesMade(), before) << "the status and the caption told to no one";
}

}  // namespace
}  // namespace qttest
