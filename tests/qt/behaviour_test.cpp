// Input reaches the handlers through the real widgets, and the widgets follow the Form1 afterwards:
// start, warning, ticks, abort, close, hover, option picks, the end action and run-time errors.
#include <QComboBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <initializer_list>
#include <vector>

#include "qt/drop_down_list.h"
#include "qt/text_label.h"
#include "qt_support.h"

namespace qttest {
namespace {

using form1::ControlId;

// The title of the warning and of the questions the handlers ask; the boxes for errors and a
// failed end carry "Waktoria" instead.
const QString kTitle = QStringLiteral("System Message");

// The tests compare two sides: the widgets the user sees and the Form1 state the handlers work on.
// Input goes in through the widgets or Raise, and both sides must agree afterwards.
class Behaviour : public FormFixture {
 protected:
  // Picks an item as a user does with the keyboard on a closed list: typing its first characters.
  void Pick(ControlId list, const QString& typed) {
    QTest::keyClicks(Widget<QComboBox>(list), typed);
    // Keys typed within the input interval are joined into one search: without the pause, a pick
    // of "1" followed by "2" in the same list would look for "12".
    QTest::qWait(QApplication::keyboardInputInterval() +
                 50);  // so that the next typing starts afresh
  }

  void ClickStart() {
    QTest::mouseClick(Widget<QToolButton>(ControlId::StartButton), Qt::LeftButton);
  }
  // The abort button lies outside the window, where no mouse can reach: the keyboard presses it.
  void PressAbort() { QTest::keyClick(Widget<QToolButton>(ControlId::AbortButton), Qt::Key_Space); }

  // The input controls and the start button are enabled exactly when no period runs; the abort
  // button, the status and the timer are the other way round. Tests use it both to see a change
  // and to see that a refused action changed nothing.
  void ExpectRunningLook(bool running) {
    for (ControlId id : {ControlId::HoursList, ControlId::MinutesList, ControlId::SecondsList,
                         ControlId::FirstOption, ControlId::SecondOption, ControlId::ReminderOption,
                         ControlId::StartButton}) {
      EXPECT_EQ(form->widget(id)->isEnabled(), !running) << form1::Spec(id).name;
    }
    EXPECT_EQ(form->widget(ControlId::AbortButton)->isEnabled(), running);
    // isHidden() tells whether the label itself was hidden, so the answer does not depend on
    // whether the window is minimised.
    EXPECT_EQ(form->widget(ControlId::StatusLabel)->isHidden(), !running);
    EXPECT_EQ(form->timerRunning(), running);
  }

  QString Label2Text() { return Widget<qt::TextLabel>(ControlId::StatusLabel)->text(); }

  // Leaves the seconds list alone, since a start needs only hours and minutes. The ASSERT returns
  // from this helper alone; the calling test goes on after it.
  void StartPeriod(const QString& hours, const QString& minutes) {
    Pick(ControlId::HoursList, hours);
    Pick(ControlId::MinutesList, minutes);
    ClickStart();
    ASSERT_TRUE(form->timerRunning());
  }
};

TEST_F(Behaviour, APickSetsTheListsTextAndIndex) {
  Show();
  // The items count up from 0, so the item "12" has index 12.
  Pick(ControlId::HoursList, "12");
  EXPECT_EQ(Form1()[ControlId::HoursList].text, "12");
  EXPECT_EQ(Form1()[ControlId::HoursList].listIndex, 12);
  // An untouched list has no current item, index -1, and Down moves it to index 0.
  QTest::keyClick(Widget<QComboBox>(ControlId::MinutesList),
                  Qt::Key_Down);  // from nothing to the first item
  EXPECT_EQ(Form1()[ControlId::MinutesList].text, "0");
  EXPECT_EQ(Widget<QComboBox>(ControlId::MinutesList)->currentText(), "0");
  EXPECT_EQ(Form1()[ControlId::SecondsList].text, "");
}

TEST_F(Behaviour, TheListsPopupPicksWithTheKeysAndTheMouseAndClosesWithoutAPick) {
  Show();
  using qt::ListPopup;
  // The cast gives access to popup(), through which the test reaches the open list directly.
  auto* list = dynamic_cast<qt::DropDownList*>(form->widget(ControlId::MinutesList));
  ASSERT_NE(list, nullptr);
  // The keys are copied into a vector because the array behind an initializer_list is gone by the
  // time the returned function is called.
  auto keys = [](std::initializer_list<Qt::Key> given) {
    return [pressed = std::vector<Qt::Key>(given)](ListPopup& popup) {
      for (Qt::Key key : pressed) QTest::keyClick(&popup, key);
    };
  };
  auto clickRow = [](int row) {
    return [row](ListPopup& popup) {
      // Aims at the middle of a shown row, below the top pixel line: with rows 16 high, row 2
      // gives 1 + 32 + 8 = 41. The row counts from the top of what is shown, so after scrolling it
      // is not the item's index.
      const QPoint at(popup.width() / 3, 1 + row * popup.rowHeight() + popup.rowHeight() / 2);
      QTest::mouseMove(&popup, at);
      QTest::mouseClick(&popup, Qt::LeftButton, {}, at);
    };
  };
  struct Case {
    const char* what;
    std::function<void(ListPopup&)> act;
    QString picked;  // the list's text afterwards: "0" where nothing is picked
    int firstShown;  // the top row's item just before the pop-up closed
  };
  // The numbers follow from eight rows being shown. End puts item 59 in the last row, so the top
  // one is 59 - 7 = 52. Each PageDown moves 8 - 1 = 7 items, so two reach 14, with 7 on top.
  // Typing 45 brings that item into the last row, with 38 on top.
  const Case cases[] = {
      {"Home, three Downs, Return",
       keys({Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}), "3", 0},
      {"End scrolls to the last item; Enter picks it", keys({Qt::Key_End, Qt::Key_Enter}), "59",
       52},
      {"PageDown goes a page less one row",
       keys({Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return}), "14", 7},
      {"Up at the top stays there", keys({Qt::Key_Up, Qt::Key_Return}), "0", 0},
      {"Escape closes without a pick", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape}), "0", 0},
      {"F4 closes without a pick", keys({Qt::Key_Down, Qt::Key_F4}), "0", 0},
      {"typed quickly, 4 then 5 find 45",
       [](ListPopup& popup) {
         // Both characters arrive without a pause, so they are one search for "45" and not a jump
         // to 4 and then to 5.
         QTest::keyClicks(&popup, "45");
         QTest::keyClick(&popup, Qt::Key_Return);
       },
       "45", 38},
      {"a click on the third row", clickRow(2), "2", 0},
      {"the wheel scrolls and a click picks what is under it",
       [&](ListPopup& popup) {
         const QPointF at(popup.width() / 3.0, 5);
         // An angle of -120 is one notch of a common wheel, towards the user. It scrolls by three
         // rows, so the click on the top row that follows picks item 3.
         QWheelEvent wheel(at, popup.mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(&popup, &wheel);
         clickRow(0)(popup);
       },
       "3", 3},
      {"a press outside closes without a pick",
       [](ListPopup& popup) { QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(-20, -20)); },
       "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same item, so a text of "0" afterwards shows that nothing else was
    // picked.
    Pick(ControlId::MinutesList, "0");
    ASSERT_EQ(Form1()[ControlId::MinutesList].text, "0");
    list->showPopup();
    // A QPointer turns null when its object is destroyed, which is what the wait below looks for;
    // a plain pointer would be left dangling.
    const QPointer<ListPopup> popup = list->popup();  // it goes once closed
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(WaitFor([popup] { return popup->isVisible(); }));
    EXPECT_EQ(popup->highlighted(), 0) << "the list's own item highlighted";
    int firstShown = -1;
    // A pick closes the pop-up, so the top row is read at the moment the pick is signalled. The
    // connection is for one signal and has the pop-up as its context, so it cannot outlast this
    // case and write to a variable that is gone.
    QObject::connect(
        list, &QComboBox::activated, popup, [&] { firstShown = popup->firstShown(); },
        Qt::SingleShotConnection);
    c.act(*popup);
    // Without a pick there was no signal, and the value is still -1. The pop-up is read here
    // directly, before the event loop is given time to let it go.
    if (firstShown < 0) firstShown = popup->firstShown();
    EXPECT_TRUE(WaitFor([&] { return !popup; })) << "closed, the pop-up is let go";
    EXPECT_EQ(list->popup(), nullptr);
    EXPECT_EQ(Form1()[ControlId::MinutesList].text, c.picked.toStdString());
    EXPECT_EQ(list->currentText(), c.picked);
    EXPECT_EQ(firstShown, c.firstShown);
  }
}

TEST_F(Behaviour, StartWithBothListsPickedShowsTheRunningLook) {
  Show();
  Pick(ControlId::HoursList, "1");
  Pick(ControlId::MinutesList, "5");
  Pick(ControlId::SecondsList, "3");  // the unseen seconds list, reached by keyboard
  ClickStart();
  ExpectRunningLook(true);
  // The picked texts have become numbers in the state, from which the ticks count down.
  EXPECT_EQ(Form1().state.hours, 1);
  EXPECT_EQ(Form1().state.minutes, 5);
  EXPECT_EQ(Form1().state.seconds, 3);
  EXPECT_EQ(form->windowTitle(), "Waktoria") << "the clock comes with the first tick";
  EXPECT_EQ(Label2Text(), "Sisa Waktu Anda");
  // Hidden at start and laid out only later, the status comes up at the size of its text.
  auto* status = Widget<qt::TextLabel>(ControlId::StatusLabel);
  EXPECT_GT(status->width(), 0);
  EXPECT_EQ(status->size(), status->sizeHint());
}

TEST_F(Behaviour, StartWithAListEmptyWarnsAndChangesNothing) {
  Show();
  // The empty case runs first because the pick made in the second pass stays in the list.
  for (bool hoursPicked : {false, true}) {
    SCOPED_TRACE(hoursPicked ? "hours picked, minutes not" : "nothing picked");
    if (hoursPicked) Pick(ControlId::HoursList, "2");
    // The answer is arranged before the click: the box opens while the click is still being
    // handled, and the click returns only once the box is answered.
    auto seen = AnswerNextBox(QMessageBox::Ok);
    ClickStart();
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, kTitle);
    EXPECT_EQ(seen->text, "Silahkan isi Biling anda sebelum tekan Mulai : Jam , Menit ");
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    ExpectRunningLook(false);
    EXPECT_EQ(form->windowTitle(), "Waktoria");
  }
}

TEST_F(Behaviour, TheKeyboardPressesAFocusedCommandButton) {
  Show();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  // Both lists are left empty, so each press ends in the warning and starts nothing; every case
  // thus begins in the same state. Enter is the key of the number pad, hence its modifier.
  const Case cases[] = {{Qt::Key_Space, Qt::NoModifier},
                        {Qt::Key_Return, Qt::NoModifier},
                        {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto seen = AnswerNextBox(QMessageBox::Ok);
    QTest::keyClick(Widget<QToolButton>(ControlId::StartButton), c.key, c.modifiers);
    EXPECT_TRUE(seen->shown) << "the start handler's warning";
  }
}

TEST_F(Behaviour, ATickShowsTheStatusOnTwoLinesAndTheClockInTheTitle) {
  Show();
  StartPeriod("1", "5");
  // The first tick shows the whole period, 01:05:00, and the second one is the first to show less,
  // 01:04:59.
  form->Tick();
  EXPECT_EQ(Label2Text(), "Biling anda akan habis\n  Sisa waktu  : 01:05:00");
  EXPECT_EQ(Form1()[ControlId::StatusLabel].caption,
            "Biling anda akan habis\r  Sisa waktu  : 01:05:00")
      << "the Form1 keeps the lone carriage return; only the screen breaks the line there";
  EXPECT_EQ(form->windowTitle(), "01:05:00");
  auto* label = Widget<qt::TextLabel>(ControlId::StatusLabel);
  EXPECT_EQ(label->size(), label->sizeHint());
  // One line's height is an ascent and a smaller descent, so twice the ascent is more than a
  // single line can fill.
  EXPECT_GT(label->height(), 2 * label->fontMetrics().ascent()) << "two lines tall";
  form->Tick();
  EXPECT_EQ(form->windowTitle(), "01:04:59");
}

TEST_F(Behaviour, TheTimerDeliversTicksByItselfAndNoneOnceAborted) {
  Show();
  StartPeriod("0", "1");
  // One minute shows as 00:01:00 at the first tick and 00:00:59 at the second, so this title
  // proves that the timer fired more than once without the test calling Tick.
  ASSERT_TRUE(WaitFor([&] { return form->windowTitle() == "00:00:59"; }))
      << "two ticks within a generous time; title " << form->windowTitle().toStdString();
  auto yes = AnswerNextBox(QMessageBox::Yes);
  PressAbort();
  ASSERT_TRUE(yes->shown);
  // Taken after the abort, so that any later change to the text could only come from a tick.
  const QString stopped = Label2Text();
  QTest::qWait(1200);  // more than a tick's interval
  EXPECT_EQ(Label2Text(), stopped);
  // A stray tick would also have put a clock over this title.
  EXPECT_EQ(form->windowTitle(), "TIME OUT");
}

TEST_F(Behaviour, AbortAnsweredYesStopsWithTimeOutAndNoGoesOn) {
  Show();
  StartPeriod("0", "3");
  form->Tick();

  // The refused abort comes first, as the period must still be running for the second one.
  auto no = AnswerNextBox(QMessageBox::No);
  PressAbort();
  ASSERT_TRUE(no->shown);
  EXPECT_EQ(no->title, kTitle);
  EXPECT_EQ(no->text, "Are you sure ?");
  EXPECT_EQ(no->buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
  ExpectRunningLook(true);

  auto yes = AnswerNextBox(QMessageBox::Yes);
  PressAbort();
  ASSERT_TRUE(yes->shown);
  EXPECT_EQ(form->windowTitle(), "TIME OUT");
  ExpectRunningLook(false);
}

TEST_F(Behaviour, ADisabledWidgetsSignalIsRefusedAndTheWidgetPutBack) {
  // Qt itself sends no input to a disabled widget, but its signals can still come (an
  // accessibility tool, a script): the handlers must not see them, and the widget must show the
  // form's state again.
  Show();
  // Chosen before the start, since the options are disabled while a period runs.
  Widget<QRadioButton>(ControlId::FirstOption)->setChecked(true);
  StartPeriod("0", "3");
  auto* hours = Widget<QComboBox>(ControlId::HoursList);
  // Setting the index from code does not emit activated(), which is kept for the user's own picks,
  // so the signal is sent by hand.
  hours->setCurrentIndex(9);
  emit hours->activated(9);
  EXPECT_EQ(Form1()[ControlId::HoursList].text, "0");
  EXPECT_EQ(hours->currentIndex(), 0);

  // Checking one button unchecks the others in its group, so refusing it means putting the whole
  // group back; that is why all the options are looked at.
  Widget<QRadioButton>(ControlId::ReminderOption)->setChecked(true);
  for (ControlId id :
       {ControlId::FirstOption, ControlId::SecondOption, ControlId::ReminderOption}) {
    EXPECT_EQ(Form1()[id].value, id == ControlId::FirstOption) << form1::Spec(id).name;
    EXPECT_EQ(Widget<QRadioButton>(id)->isChecked(), id == ControlId::FirstOption)
        << form1::Spec(id).name;
  }

  emit Widget<QToolButton>(ControlId::StartButton)->clicked();
  ExpectRunningLook(true);
}

TEST_F(Behaviour, CloseAnsweredNoMinimisesAndKeepsRunning) {
  Show();
  StartPeriod("0", "3");
  auto no = AnswerNextBox(QMessageBox::No);
  // close() returns false when the window ignores the close event, here because the question was
  // answered No.
  EXPECT_FALSE(form->close()) << "the close is refused";
  ASSERT_TRUE(no->shown);
  EXPECT_EQ(no->text, "Are you sure ?");
  EXPECT_TRUE(form->isMinimized());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Form1().window.windowState, platform::WindowState::Minimized);
  ExpectRunningLook(true);

  // The user restores it; the Form1 follows, so that a second refused close minimises it again.
  form->showNormal();
  // If the state still said Minimized, setting it to that value again would be no change, and the
  // next refused close might leave the window up.
  EXPECT_EQ(Form1().window.windowState, platform::WindowState::Normal);
  // Uses the key instead of a button, to show that dismissing the box counts as the answer that
  // keeps the period running.
  auto escape = OnNextBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_FALSE(form->close());
  ASSERT_TRUE(escape->shown);
  EXPECT_TRUE(form->isMinimized()) << "Escape answers No";
  EXPECT_TRUE(recorder.launches.empty());
}

TEST_F(Behaviour, CloseAnsweredYesClosesWithoutTheEndAction) {
  Show();
  StartPeriod("0", "3");
  auto yes = AnswerNextBox(QMessageBox::Yes);
  EXPECT_TRUE(form->close());
  ASSERT_TRUE(yes->shown);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(recorder.launches.empty());
  EXPECT_TRUE(recorder.exits.empty()) << "a close ends through the event loop, not through End";
}

TEST_F(Behaviour, NoTickAfterAnAcceptedCloseCanShutDown) {
  // 0 h 0 min: the next tick would be the last one. The window object lives on until the event loop
  // quits, so a tick that falls due in that time must find the timer stopped.
  Show();
  StartPeriod("0", "0");
  auto yes = AnswerNextBox(QMessageBox::Yes);
  ASSERT_TRUE(form->close());
  ASSERT_TRUE(yes->shown);
  // The timer must be off already when close() returns; the two steps after this check that a tick
  // arriving anyway has no effect either.
  EXPECT_FALSE(form->timerRunning());
  form->Tick();        // a tick delivered at once, in the same turn
  QTest::qWait(1200);  // and the one the schedule had due after 990 ms
  EXPECT_TRUE(recorder.launches.empty());
  EXPECT_TRUE(recorder.exits.empty());
}

TEST_F(Behaviour, TheLastTickStartsTheImmediatePowerOffAndEnds) {
  Show();
  StartPeriod("0", "0");
  // The recorder's exit hook throws Exited where the real one would end the process, so control
  // leaves Tick at the same point and the test can look at what was done before.
  EXPECT_THROW(form->Tick(), Exited);
  ASSERT_EQ(recorder.launches.size(), 1u);
  EXPECT_EQ(recorder.launches[0], (Launch{"/sbin/shutdown", {"-h", "now"}}));
  // The status is 0 because the command succeeded and the session is not reported as staying.
  EXPECT_EQ(recorder.exits, std::vector<int>{0});
  EXPECT_EQ(form->windowTitle(), "00:00:00") << "the last clock is shown before the end";
  EXPECT_EQ(Widget<qt::TextLabel>(ControlId::StatusLabel)->text(),
            "Biling anda akan habis\n  Sisa waktu  : 00:00:00");
}

// Status 0 and still no end of the session within its bound (a site's own /sbin/shutdown, a
// poweroff job that was cancelled): the window waits at 00:00:00, then the box says so, once.
TEST_F(Behaviour, ASessionThatDoesNotEndAfterTheCommandsYesIsReported) {
  Show();
  StartPeriod("0", "0");
  // The command itself still succeeds; only the wait for the session to end runs out.
  recorder.sessionStays = true;
  auto box = AnswerNextBox(QMessageBox::Ok);
  EXPECT_THROW(form->Tick(), Exited);
  // There is one wait, of the full bound, before the box is shown.
  EXPECT_EQ(recorder.waits, std::vector<int>{platform::kSessionBoundMs});
  ASSERT_TRUE(box->shown);
  EXPECT_EQ(box->title, "Waktoria");
  EXPECT_EQ(
      box->text.toStdString(),
      platform::EndFailureMessage("The session did not end within 30 s of the shutdown's start."));
  EXPECT_EQ(recorder.launches.size(), 1u) << "no second run of the same command";
  // The command's success does not count here: the session went on, so the program ends with a
  // failure status.
  EXPECT_EQ(recorder.exits, std::vector<int>{1});
  EXPECT_EQ(form->windowTitle(), "00:00:00");
}

TEST_F(Behaviour, AnEndThatDoesNotTakeTheMachineDownIsReportedAndFails) {
  Show();
  StartPeriod("0", "0");
  // The command does start, but its status is not 0. Its output ends in a line break, which the
  // message expected below no longer has.
  recorder.result = Finished(1, "Failed to power off system via logind: Access denied\n");
  auto box = AnswerNextBox(QMessageBox::Ok);
  EXPECT_THROW(form->Tick(), Exited);
  ASSERT_TRUE(box->shown);
  EXPECT_EQ(box->title, "Waktoria");
  EXPECT_EQ(box->icon, QMessageBox::Critical);
  EXPECT_EQ(box->text.toStdString(),
            platform::EndFailureMessage("\"/sbin/shutdown -h now\" ended with status 1: Failed to "
                                        "power off system via logind: Access denied"));
  EXPECT_EQ(recorder.launches.size(), 1u) << "a refusal is not forced";
  EXPECT_EQ(recorder.exits, std::vector<int>{1});
  EXPECT_EQ(form->windowTitle(), "00:00:00") << "the box stands in front of the last clock";
  EXPECT_FALSE(form->timerRunning());
  form->Tick();  // nothing runs once the program is ending
  EXPECT_EQ(recorder.exits.size(), 1u);
}

TEST_F(Behaviour, WhileTheEndCommandIsAwaitedNothingIsHandled) {
  qt::EndHooks hooks = recorder.EndHooks();
  // Starts as true so that the check at the end fails if the close was never tried or was
  // accepted.
  bool closed = true;
  int boxes = 0;
  // The hook's body runs inside Tick, at the point where the program waits for the command, so
  // what it does to the form arrives in the middle of the end action.
  hooks.run = [&](const std::string&, const std::vector<std::string>&, int) {
    // The user closes the window and clicks ABORT while the answer is awaited.
    auto box = OnNextBox([](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); });
    closed = form->close();
    form->Raise(ControlId::AbortButton, form1::Event::Click);
    // Gives the event loop time to show and answer a box, should a handler have asked for one.
    QTest::qWait(50);
    boxes += box->shown ? 1 : 0;
    // No box is expected, so the watch for one is called off here before the hook returns.
    box->stopped = true;
    return Finished(0);
  };
  // The recorder is assigned in place, so the hooks taken from it earlier still write to this same
  // object; the check of its exits at the end relies on that.
  recorder = Recorder{};
  // The hooks are handed over at construction, so other hooks need a new window, which then has to
  // be loaded as well.
  form = std::make_unique<qt::FormWindow>(hooks);
  form->Load();
  Show();
  StartPeriod("0", "0");
  EXPECT_THROW(form->Tick(), Exited);
  EXPECT_FALSE(closed) << "a close request does nothing then";
  EXPECT_EQ(boxes, 0) << "no handler asks anything then";
  EXPECT_EQ(recorder.exits, std::vector<int>{0});
  EXPECT_EQ(form->windowTitle(), "00:00:00");
}

TEST_F(Behaviour, AnyExceptionFromAHandlerIsShownAndEndsWithAFailureStatus) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* message;
  };
  const Case cases[] = {
      {"a standard exception", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"anything else", [] { throw 42; }, "Unexpected error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder = Recorder{};
    qt::EndHooks hooks = recorder.EndHooks();
    // The exception is raised where the end command would run, so it passes through the tick's
    // handler. The return type is written out because the braces after the raise give the compiler
    // nothing to deduce it from.
    hooks.run = [&c](const std::string&, const std::vector<std::string>&,
                     int) -> platform::CommandRun {
      c.raise();
      return {};
    };
    form = std::make_unique<qt::FormWindow>(hooks);
    form->Load();
    Show();
    StartPeriod("0", "0");
    auto box = AnswerNextBox(QMessageBox::Ok);
    EXPECT_THROW(form->Tick(), Exited);
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->title, "Waktoria");
    EXPECT_EQ(box->text, c.message);
    // Whatever was thrown, the box comes first and then a single exit with the failure status.
    EXPECT_EQ(recorder.exits, std::vector<int>{platform::kExitFailed});
  }
}

TEST_F(Behaviour, ARunTimeErrorIsShownByNameAndEndsWithAFailureStatus) {
  struct Case {
    const char* what;
    bool launchFails;
    double hours, minutes;
    std::int16_t seconds;
    const char* message;
  };
  // The first case has nothing left to count, so its tick goes to the end command, which fails to
  // start. In the second, -32768 is the lowest value 16 bits can hold, so counting down one more
  // second has no result that fits.
  const Case cases[] = {
      {"the end command cannot start", true, 0, 0, 0, "Run-time error '53':\n\nFile not found"},
      {"the seconds overflow", false, 0, 1, -32768, "Run-time error '6':\n\nOverflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder = Recorder{};
    form = std::make_unique<qt::FormWindow>(recorder.EndHooks());
    form->Load();
    Show();
    // Set after the recorder was replaced, as the fresh one would otherwise wipe it out.
    recorder.launchFails = c.launchFails;
    // A normal start gets the timer running; the state is then overwritten directly, since the
    // lists cannot give a value such as -32768.
    StartPeriod("0", "1");
    Form1().state.hours = c.hours;
    Form1().state.minutes = c.minutes;
    Form1().state.seconds = c.seconds;
    auto box = AnswerNextBox(QMessageBox::Ok);
    EXPECT_THROW(form->Tick(), Exited);
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->title, "Waktoria");
    EXPECT_EQ(box->text, c.message);
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    ASSERT_EQ(recorder.exits.size(), 1u);
    EXPECT_NE(recorder.exits[0], 0);
    EXPECT_FALSE(form->timerRunning());
    // How far the handler got differs between the cases, so the title is compared with the Form1's
    // own caption and not with a fixed text.
    EXPECT_EQ(form->windowTitle().toStdString(), Form1().window.caption)
        << "what the handler set before the error is on screen behind the box";
    form->Tick();  // nothing runs once the program is ending
    EXPECT_EQ(recorder.exits.size(), 1u);
  }
}

TEST(BehaviourDeathTest, ARunTimeErrorEndsTheProcessWithAFailureStatus) {
  // The block runs in a child process, so the real exit ends only that one and its status can be
  // checked. There is no fixture here: the window is never shown, the list texts are set directly
  // and the start is raised as an event.
  EXPECT_EXIT(
      {
        Recorder recorder;
        qt::EndHooks hooks = recorder.EndHooks();
        hooks.exit = qt::SystemHooks().exit;  // the real end; never the real launcher
        recorder.launchFails = true;
        qt::FormWindow form(hooks);
        form.Load();
        form.form()[ControlId::HoursList].text = "0";
        form.form()[ControlId::MinutesList].text = "0";
        form.Raise(ControlId::StartButton, form1::Event::Click);
        AnswerNextBox(QMessageBox::Ok);
        form.Tick();
      },
      ::testing::ExitedWithCode(platform::kExitFailed), "");
}

TEST_F(Behaviour, HoverColoursFollowTheMouse) {
  Show();
  // Sends the event straight to the widget, so the result does not depend on where the real
  // pointer is. No button is held, which makes it a hover and not a drag.
  auto move = [](QWidget* w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  const QColor blue(0, 0, 255), black(0, 0, 0);
  for (ControlId id : {ControlId::FirstOption, ControlId::ReminderOption}) {
    move(form->widget(id), {5, 5});
    EXPECT_EQ(Form1()[id].foreColour, form1::kHoverColour);
    EXPECT_EQ(form->widget(id)->palette().color(QPalette::WindowText), blue);
  }
  // An option the mouse has not touched keeps the colour it started with.
  EXPECT_EQ(Form1()[ControlId::SecondOption].foreColour, form1::kWindowTextColour);

  // The first option was left without the mouse crossing the surface, so it still has the hover
  // colour. Moves over these other controls must not reset it.
  for (ControlId id :
       {ControlId::Heading, ControlId::HoursList, ControlId::TimeFrame, ControlId::StatusLabel}) {
    move(form->widget(id), {3, 3});
    EXPECT_EQ(Form1()[ControlId::FirstOption].foreColour, form1::kHoverColour)
        << form1::Spec(id).name << " is not the surface";
  }

  // Only a move over the bare surface ends the hover. It sets every option to the rest colour,
  // including the second one, which was never lit.
  QTest::mouseMove(form->clientArea(), {4, 300});  // the picture, outside every control
  for (ControlId id :
       {ControlId::FirstOption, ControlId::SecondOption, ControlId::ReminderOption}) {
    EXPECT_EQ(Form1()[id].foreColour, form1::kRestColour);
    EXPECT_EQ(form->widget(id)->palette().color(QPalette::WindowText), black);
  }
}

TEST_F(Behaviour, OptionButtonsAreOneGroup) {
  Show();
  // click() acts as a user's click does and emits the signals; the handlers then see one option
  // chosen and the previous one cleared.
  Widget<QRadioButton>(ControlId::SecondOption)->click();
  EXPECT_TRUE(Form1()[ControlId::SecondOption].value);
  Widget<QRadioButton>(ControlId::ReminderOption)->click();
  EXPECT_TRUE(Form1()[ControlId::ReminderOption].value);
  EXPECT_FALSE(Form1()[ControlId::SecondOption].value);
  EXPECT_FALSE(Widget<QRadioButton>(ControlId::SecondOption)->isChecked());
  EXPECT_FALSE(Form1()[ControlId::FirstOption].value);
}

TEST_F(Behaviour, OnlyChangesThatCanCutTheShapeRenderIt) {
  Show();
  StartPeriod("0", "5");
  // Lets any render still waiting from the start take place before the count is read; otherwise it
  // would be blamed on the ticks.
  QTest::qWait(20);
  const int renders = form->shapeRenders();
  form->Tick();
  form->Tick();  // green status text on the black frame: never the key colour
  // Changed in the Form1 only; the title on screen follows once a handler has run and the window
  // is synchronised.
  Form1().window.caption = "elsewhere";
  form->Raise(ControlId::Window, form1::Event::MouseMove);  // any handler, then a sync
  QTest::qWait(20);
  EXPECT_EQ(form->windowTitle(), "elsewhere");
  EXPECT_EQ(form->shapeRenders(), renders) << "the title and the ticks leave the shape alone";

  // Two changes with no return to the event loop between them: the render is put off until the
  // loop runs, so both are covered by one.
  Form1()[ControlId::Heading].caption = "JAM";
  form->Raise(ControlId::Window, form1::Event::MouseMove);
  Form1()[ControlId::Heading].caption = "MENIT";
  form->Raise(ControlId::Window, form1::Event::MouseMove);
  QTest::qWait(20);
  EXPECT_EQ(form->shapeRenders(), renders + 1)
      << "a label over the picture, changed twice in one event-loop turn: one render";

  // A status in the key colour itself would cut holes into the frame: that change is rendered.
  Form1()[ControlId::StatusLabel].foreColour = platform::Bgr(0xFFFF00);
  // The tick brings the new colour onto the widget, and this time the text can alter the shape, so
  // the count goes up by one more.
  form->Tick();
  QTest::qWait(20);
  EXPECT_EQ(form->shapeRenders(), renders + 2);
  // The label's geometry is relative to the frame that holds it, so the frame's position is added
  // to compare it with the window's mask.
  const QRect label = Widget<QWidget>(ControlId::StatusLabel)
                          ->geometry()
                          .translated(Widget<QWidget>(ControlId::TimeFrame)->pos());
  // Were the label fully opaque, its intersection with the mask would be the whole rectangle; a
  // difference means that pixels have been cut out of it.
  EXPECT_NE(form->mask().intersected(label), QRegion(label)) << "the cyan text is see-through";
}

}  // namespace
}  // namespace qttest
