// The status text, the tick's display and borrows, and the start, abort and close handlers.
#include "countdown/countdown.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime.h"
#include "tests/unit/period_fixture.h"

namespace {

using form1::ControlId;
using test::Clock;
using test::PeriodTest;

TEST(ComposeStatusText, IsByteExact) {
  const std::string text = countdown::ComposeStatusText("habis", 1, 5, 9);
  EXPECT_EQ(text, std::string("Biling anda akan habis") + '\r' + "  Sisa waktu  : 01:05:09");
  // The line break is a lone carriage return; a line feed anywhere would change the bytes.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "01:05:09");
}

// Hours and minutes are doubles and the seconds a 16-bit integer, yet each must come out as two
// digits: 10, 0 and 5 give 10:00:05. The clock's fixed width is what lets other tests cut it from
// the end of the caption.
TEST(ComposeStatusText, LastEightCharactersAreTheClock) {
  struct Case {
    double h, m;
    std::int16_t s;
    const char* clock;
  } cases[] = {{0, 0, 0, "00:00:00"},
               {59, 59, 59, "59:59:59"},
               {10, 0, 5, "10:00:05"},
               {0, 1, 0, "00:01:00"}};
  for (const Case& c : cases) {
    std::string text = countdown::ComposeStatusText("habis", c.h, c.m, c.s);
    EXPECT_EQ(text.substr(text.size() - 8), c.clock);
    // 23 characters are the 17 of the opening words with their space, the 5 of "habis" and the
    // carriage return.
    EXPECT_EQ(text.substr(0, 23), std::string("Biling anda akan habis\r"));
  }
  // An empty action word leaves its space in place, right before the carriage return.
  EXPECT_EQ(countdown::ComposeStatusText("", 0, 0, 0),
            "Biling anda akan \r  Sisa waktu  : 00:00:00");
}

class TickTest : public PeriodTest {};

TEST_F(TickTest, SequencesFromSeveralStarts) {
  struct Case {
    int hours, minutes;
    std::vector<std::string> firstCaptions;
    // One more than the seconds in the period, because the first tick shows the full starting
    // time. One minute shows 00:01:00 on tick 1 and 00:00:00 on tick 61.
    long endTick;  // the tick that shows 00:00:00 and ends the program
  } cases[] = {
      {0, 0, {"00:00:00"}, 1},
      {0, 1, {"00:01:00", "00:00:59", "00:00:58"}, 61},
      {1, 0, {"01:00:00", "00:59:59", "00:59:58"}, 3601},
      {2, 0, {"02:00:00", "01:59:59"}, 7201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hours << " h " << c.minutes << " min");
    form = form1::Form1();
    services = test::FakeServices();
    form1::FormLoad(form, services);
    Start(c.hours, c.minutes);
    ASSERT_TRUE(Running());
    long tick = 0;
    // The loop counts only the ticks that keep the program going; the tick that ends it returns
    // false and is counted after the loop. For the 0 h 0 min case the body is therefore never
    // entered, and its caption is checked below.
    while (Tick()) {
      ++tick;
      // Also the loop's way out: if the end never came, it would otherwise run forever.
      ASSERT_LT(tick, c.endTick) << "the end action did not run";
      if (static_cast<std::size_t>(tick) <= c.firstCaptions.size()) {
        EXPECT_EQ(Caption(), c.firstCaptions[static_cast<std::size_t>(tick - 1)]);
      }
      ASSERT_TRUE(services.shells.empty());
    }
    ++tick;
    EXPECT_EQ(tick, c.endTick);
    EXPECT_EQ(Caption(), "00:00:00");
    EXPECT_EQ(form[ControlId::StatusLabel].caption,
              std::string("Biling anda akan habis\r  Sisa waktu  : 00:00:00"));
    ASSERT_EQ(services.shells.size(), 1u);
    EXPECT_EQ(services.shells[0], platform::PowerOff::Asked);
    EXPECT_EQ(services.events, (std::vector<std::string>{"shell", "end"}));
    EXPECT_EQ(form.state.seconds, 0) << "nothing counts on after the end is asked for";
    EXPECT_EQ(form.state.minutes, 0);
    EXPECT_EQ(form.state.hours, 0);
  }
}

TEST_F(TickTest, BorrowsAnHourAndThenAMinute) {
  // The caption and the state differ by one second after each of these ticks: the first shows
  // 02:00:00 while the state already holds 1:59:59, with the hour and the minute both borrowed.
  Start(2, 0);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(form.state.hours, 1);
  EXPECT_EQ(form.state.minutes, 59);
  EXPECT_EQ(form.state.seconds, 59);
  // These 59 ticks bring the seconds from 59 down to 0 without a borrow. The next tick shows
  // 01:59:00 and then borrows a minute, leaving 58 and 59.
  for (int i = 0; i < 59; ++i) ASSERT_TRUE(Tick());
  EXPECT_EQ(Caption(), "01:59:01");
  EXPECT_EQ(form.state.minutes, 59);
  EXPECT_EQ(form.state.seconds, 0);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Caption(), "01:59:00");
  EXPECT_EQ(form.state.minutes, 58);
  EXPECT_EQ(form.state.seconds, 59);
}

TEST_F(TickTest, SecondsListGivesTheStartingSeconds) {
  // Picked before Start, because the lists are read when the period starts. Ticks one to five show
  // 5 down to 1, and the sixth shows zero and ends.
  Pick(ControlId::SecondsList, 5);
  Start(0, 0);
  for (int s = 5; s >= 1; --s) {
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Caption(), Clock(s));
  }
  EXPECT_FALSE(Tick());
  EXPECT_EQ(services.shells.size(), 1u);
}

TEST_F(TickTest, OnlyTheLastTickAsksToPowerOffAndEnd) {
  Pick(ControlId::SecondsList, 1);
  Start(0, 0);
  // The event is raised directly to see the effects the handler asks for, before anything carries
  // them out. With one second to go the first tick asks for nothing; the second finds zero and
  // asks for both.
  const form1::Outcome first = form1::Raise(form, ControlId::Timer, form1::Event::Timer, services);
  EXPECT_FALSE(first.effects.any());
  const form1::Outcome last = form1::Raise(form, ControlId::Timer, form1::Event::Timer, services);
  EXPECT_TRUE(last.effects.powerOff);
  EXPECT_TRUE(last.effects.end);
}

TEST_F(TickTest, SecondsUnderflowIsARuntimeError) {
  // Cannot come from the lists; the 16-bit check still holds if the state is ever corrupted.
  Start(0, 0);
  // The lowest 16-bit value: one second less would be -32769, which does not fit, so the tick must
  // throw and not wrap round to a large positive count.
  form.state.seconds = -32768;
  form.state.minutes = 1;
  EXPECT_THROW(Tick(), platform::RuntimeError);
}

class StartAbortCloseTest : public PeriodTest {
 protected:
  // The four flags that tell an idle form from a running one, compared as a whole, so a test
  // cannot pass with only some of them switched.
  struct Look {
    bool inputsEnabled, abortEnabled, labelVisible, timerEnabled;
    bool operator==(const Look&) const = default;
  };
  Look Current() const {
    // True only when all seven inputs are enabled. False alone would not tell "all disabled" from
    // "some disabled", so each one is also compared with the start button, and a mixed set fails
    // the calling test.
    bool inputs = true;
    for (ControlId id : {ControlId::FirstOption, ControlId::SecondOption, ControlId::ReminderOption,
                         ControlId::HoursList, ControlId::MinutesList, ControlId::SecondsList,
                         ControlId::StartButton}) {
      inputs = inputs && form[id].enabled;
      EXPECT_EQ(form[id].enabled, form[ControlId::StartButton].enabled) << "controls out of step";
    }
    return {inputs, form[ControlId::AbortButton].enabled, form[ControlId::StatusLabel].visible,
            form[ControlId::Timer].enabled};
  }
  static constexpr Look kIdle{true, false, false, false};
  static constexpr Look kRunning{false, true, true, true};

  // Abort and close ask the same Yes/No question, once.
  void ExpectConfirmation() const {
    // Exactly one box, so a test that asks repeatedly has to clear the list before each question.
    // The assertion also keeps the lines below from indexing an empty list.
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].prompt, "Are you sure ?");
    EXPECT_TRUE(services.boxes[0].question);
    EXPECT_EQ(services.boxes[0].title, "System Message");
  }
};

TEST_F(StartAbortCloseTest, StartFlipsTheControlsAndTimerTogether) {
  EXPECT_EQ(Current(), kIdle);
  Start(1, 30);
  EXPECT_EQ(Current(), kRunning);
  // Starting makes the label visible but leaves its caption alone; the first tick writes the
  // remaining time into it.
  EXPECT_EQ(form[ControlId::StatusLabel].caption, "Sisa Waktu Anda");
  EXPECT_EQ(form.state.actionText, "habis");
  EXPECT_EQ(form.state.hours, 1);
  EXPECT_EQ(form.state.minutes, 30);
  EXPECT_EQ(form.state.seconds, 0);
  EXPECT_TRUE(services.boxes.empty());
}

TEST_F(StartAbortCloseTest, MissingListTextWarnsAndChangesNothing) {
  // Hours and minutes are both required, so each is left out in turn and then both. The texts are
  // set directly to give the empty ones.
  struct Case {
    const char* hours;
    const char* minutes;
  } cases[] = {{"3", ""}, {"", "3"}, {"", ""}};
  for (const Case& c : cases) {
    form[ControlId::HoursList].text = c.hours;
    form[ControlId::MinutesList].text = c.minutes;
    // Copies taken before the click, so that the checks below compare with the form as it was and
    // not with fixed values.
    const auto before = form.state;
    const form1::Form1 shown = form;
    const auto caption = Caption();
    services.boxes.clear();
    Click(ControlId::StartButton);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].prompt,
              "Silahkan isi Biling anda sebelum tekan Mulai : Jam , Menit ");
    EXPECT_FALSE(services.boxes[0].question);
    EXPECT_EQ(services.boxes[0].title, "System Message");
    EXPECT_EQ(Current(), kIdle);
    EXPECT_EQ(form.state.actionText, before.actionText);
    EXPECT_EQ(form.state.hours, before.hours);
    EXPECT_EQ(form[ControlId::StatusLabel].caption, shown[ControlId::StatusLabel].caption);
    EXPECT_EQ(Caption(), caption);
  }
}

TEST_F(StartAbortCloseTest, AbortAnsweredNoChangesNothing) {
  Start(0, 2);
  // Ten ticks from 00:02:00 end on the caption 00:01:51. After the refused abort the next tick has
  // to show 00:01:50, neither repeating nor skipping a second.
  for (int i = 0; i < 10; ++i) Tick();
  const std::string caption = Caption();
  services.answers = {false};
  Click(ControlId::AbortButton);
  ExpectConfirmation();
  EXPECT_EQ(Current(), kRunning);
  EXPECT_EQ(Caption(), caption);
  Tick();
  EXPECT_EQ(Caption(), "00:01:50");
}

TEST_F(StartAbortCloseTest, AbortYesStopsAndRestartReadsTheListsAgain) {
  Start(0, 2);
  for (int i = 0; i < 10; ++i) Tick();
  services.answers = {true};
  Click(ControlId::AbortButton);
  EXPECT_EQ(Current(), kIdle);
  EXPECT_EQ(Caption(), "TIME OUT");
  // Ten seconds off two minutes leave 1:50 in the state. The restart must not go on from there:
  // the lists still say two minutes, so its first tick shows 00:02:00.
  EXPECT_EQ(form.state.seconds, 50) << "the state stays as the last tick left it";
  const std::string lastLabel = form[ControlId::StatusLabel].caption;

  Click(ControlId::StartButton);  // the lists keep their selection
  EXPECT_EQ(Current(), kRunning);
  EXPECT_EQ(Caption(), "TIME OUT") << "until the first tick of the new period";
  EXPECT_EQ(form[ControlId::StatusLabel].caption, lastLabel);
  Tick();
  EXPECT_EQ(Caption(), "00:02:00");
  EXPECT_TRUE(services.shells.empty());
}

TEST_F(StartAbortCloseTest, RefusedCloseMinimisesAndTheCountdownGoesOn) {
  Start(0, 1);
  Tick();
  for (int refusal = 0; refusal < 2; ++refusal) {  // each refused close minimises again
    services.answers = {false};
    services.boxes.clear();
    EXPECT_EQ(Close(), 1);
    ExpectConfirmation();
    EXPECT_EQ(form.window.windowState, platform::WindowState::Minimized);
    EXPECT_EQ(Current(), kRunning);
    // Put back to normal so that the second refusal has to minimise the window itself and cannot
    // pass on the first one's result.
    form.window.windowState = platform::WindowState::Normal;
  }
  Tick();
  // One tick before the refusals showed 00:01:00, so two refused closes have taken no second from
  // the period.
  EXPECT_EQ(Caption(), "00:00:59");
}

TEST_F(StartAbortCloseTest, CloseAnsweredYesEndsWithoutShutdown) {
  // The idle form is closed first, then the same form with a period running. It can be used again
  // because an accepted close here only returns 0.
  for (bool running : {false, true}) {
    if (running) Start(0, 1);
    services.answers = {true};
    services.boxes.clear();
    EXPECT_EQ(Close(), 0);
    ExpectConfirmation();
    EXPECT_EQ(form.window.windowState, platform::WindowState::Normal);
    EXPECT_TRUE(services.shells.empty());
    EXPECT_EQ(services.ends, 0) << "the close itself ends the program, not the end operation";
  }
}

}  // namespace
