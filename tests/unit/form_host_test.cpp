// The form host against a backend that records every call it gets: what each sync gives the
// widgets, the timer's arming, the one error policy, the end, and refused input put back.
#include "host/form_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "tests/unit/fake_services.h"

namespace {

using form1::ControlId;
using form1::Event;
using host::ControlChange;
using host::FormHost;
using test::ProgramEnded;

std::string Describe(const ControlChange& c) {
  std::string out;
  auto add = [&out](bool on, const std::string& what) {
    if (on) out += (out.empty() ? "" : " ") + what;
  };
  add(c.caption, "caption");
  add(c.enabled, "enabled");
  add(c.visible, "visible");
  add(c.colours, "colours");
  add(c.value, "value");
  add(c.itemsCleared, "cleared");
  add(c.itemsAdded, "items from " + std::to_string(c.firstNewItem));
  add(c.listIndex, "index");
  return out;
}

// Calls as lines such as "HoursList: enabled", "arm 990" or "end 0"; the clock moves only when
// told.
class RecordingBackend : public host::FormBackend, public platform::EndSteps {
 public:
  std::vector<std::string> calls;
  platform::TickSchedule::Micros now = 1'000'000;
  ControlId notYet = ControlId::Window;  // a control with no widget yet (Window: none such)
  platform::EndAnswer::Kind answer = platform::EndAnswer::Kind::Began;  // the end command's
  std::optional<ControlId> focus;  // the control with the keyboard focus

  bool ApplyControl(ControlId id, const platform::Control& c,
                    const ControlChange& change) override {
    if (id == notYet) return false;
    // As a toolkit does: a control disabled while it has the focus loses it.
    if (change.enabled && !c.enabled && focus == id) focus.reset();
    calls.push_back(std::string(form1::Spec(id).name) + ": " + Describe(change));
    return true;
  }
  void ApplyWindow(const platform::Window& w, const host::WindowChange& change) override {
    if (change.caption) calls.push_back("window caption " + w.caption);
    if (change.backColour) calls.emplace_back("window colour");
    if (change.windowState) calls.push_back("window state " + std::to_string(int(w.windowState)));
  }
  std::optional<ControlId> FocusedControl() const override { return focus; }
  void FocusControl(ControlId id) override {
    focus = id;
    calls.push_back("focus " + std::string(form1::Spec(id).name));
  }
  platform::TickSchedule::Micros Now() override { return now; }
  // Starting the timer takes a while, as loading a timer library does.
  void TimerStarting() override {
    calls.emplace_back("timer starting");
    now += 7'000;
  }
  void ArmTimer(int delayMs) override { calls.push_back("arm " + std::to_string(delayMs)); }
  void StopTimer() override { calls.emplace_back("stop timer"); }
  void Flush() override { calls.emplace_back("flush"); }
  platform::CommandRun RunEndCommand(platform::PowerOff form, int) override {
    calls.emplace_back(form == platform::PowerOff::Asked ? "shutdown" : "forced shutdown");
    platform::CommandRun run;
    run.command = "shutdown";
    run.started = run.finished = true;
    run.status = answer == platform::EndAnswer::Kind::Began ? 0 : 1;
    run.meaning = answer;
    return run;
  }
  platform::SessionEnd AwaitSessionEnd(int, bool) override { return platform::SessionEnd::Ended; }
  void ShowReport(std::string_view message) override {
    calls.push_back("report " + std::string(message));
  }
  [[noreturn]] void End(int status) override {
    calls.push_back("end " + std::to_string(status));
    throw ProgramEnded{};
  }

  // The calls since the last look.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// A host, loaded, with the calls of the load forgotten: the fixture's, and one of its own for each
// case of a table, so that each case starts from the same window.
struct Loaded {
  Loaded() {
    host.Raise(ControlId::Window, Event::Load);
    backend.calls.clear();
  }
  // The period picked in the lists, its calls forgotten.
  void PickPeriod(int hours, int minutes) {
    host.Pick(ControlId::HoursList, hours);
    host.Pick(ControlId::MinutesList, minutes);
    backend.calls.clear();
  }
  void StartPeriod(int hours, int minutes) {
    PickPeriod(hours, minutes);
    host.Raise(ControlId::StartButton, Event::Click);
  }
  // The timer fires `ms` after the last arming's clock.
  void FireAfter(int ms) {
    backend.now += ms * 1000LL;
    host.TimerFired();
  }

  RecordingBackend backend;
  test::FakeServices services;
  FormHost host{backend, services, backend};
};

class Host : public ::testing::Test, protected Loaded {};

using Calls = std::vector<std::string>;

TEST(HostSync, TheFirstSyncGivesTheWindowAndWhatLoadFilledThenNothingMore) {
  RecordingBackend backend;
  test::FakeServices services;
  FormHost host(backend, services, backend);
  host.Raise(ControlId::Window, Event::Load);
  EXPECT_EQ(backend.Take(),
            (Calls{"window caption Waktoria", "window colour", "Combo1: items from 0",
                   "Combo2: items from 0", "Combo3: items from 0"}));
  host.Sync();
  EXPECT_EQ(backend.Take(), Calls{});

  // A window made with the form's caption is not given it again.
  RecordingBackend made;
  FormHost madeHost(made, services, made);
  madeHost.AdoptCaption();
  madeHost.Sync();
  EXPECT_EQ(made.Take(), Calls{"window colour"});
}

// The schedule starts at the click: the timer's own start-up shortens the first delay rather than
// making every tick later.
TEST_F(Host, AStartGivesTheRunLookAndArmsTheTimerFirst) {
  StartPeriod(0, 1);
  EXPECT_EQ(backend.Take(),
            (Calls{"timer starting", "arm 983", "Combo1: enabled", "Combo2: enabled",
                   "Combo3: enabled", "Option1: enabled", "Option2: enabled", "Option3: enabled",
                   "cmdexecute: enabled", "cmdabort: enabled", "Label2: visible"}));
  EXPECT_TRUE(host.timerRunning());
}

TEST_F(Host, TheTimerTicksOnItsScheduleWhateverTheOneShotDoes) {
  StartPeriod(0, 1);
  backend.calls.clear();
  struct Case {
    int afterMs;  // since the previous firing
    Calls calls;
  } cases[] = {
      {493, {"arm 490"}},  // 500 ms after the click (its start took 7): early, no tick
      {489, {"arm 991", "window caption 00:01:00", "Label2: caption"}},   // within the tolerance
      {1000, {"arm 981", "window caption 00:00:59", "Label2: caption"}},  // late: no drift
      {2500, {"arm 0", "window caption 00:00:58", "Label2: caption"}},    // stalled: one tick
  };
  for (const Case& c : cases) {
    FireAfter(c.afterMs);
    EXPECT_EQ(backend.Take(), c.calls) << c.afterMs << " ms later";
  }
}

TEST_F(Host, NothingRunsOnceACloseIsAccepted) {
  StartPeriod(0, 1);
  backend.calls.clear();
  services.answers = {true};
  EXPECT_TRUE(host.Close());
  EXPECT_EQ(backend.Take(), Calls{"stop timer"});
  EXPECT_TRUE(host.ended());
  FireAfter(990);  // a one-shot that was already on its way
  EXPECT_EQ(backend.Take(), Calls{"stop timer"});
  EXPECT_EQ(host.Raise(ControlId::AbortButton, Event::Click), 0);
  EXPECT_FALSE(host.Close());
  EXPECT_EQ(backend.Take(), Calls{});

  EXPECT_EQ(services.boxes.size(), 1u) << "no second question";
  EXPECT_EQ(host.form().statusLabel.caption, "Sisa Waktu Anda") << "no tick ran";
}

TEST_F(Host, InputOnTheWayOutIsPutBackNotTaken) {
  services.answers = {true};
  ASSERT_TRUE(host.Close());  // idle: the lists and options are enabled
  backend.calls.clear();
  host.Pick(ControlId::HoursList, 3);
  host.Select(ControlId::ReminderOption);
  EXPECT_EQ(backend.Take(), (Calls{"Combo1: index", "Option3: value"}));
  EXPECT_EQ(host.form().hoursList.text, "");
  EXPECT_FALSE(host.form().reminderOption.value);
}

TEST_F(Host, ARefusedCloseMinimisesAndThePeriodGoesOn) {
  StartPeriod(0, 1);
  backend.calls.clear();
  services.answers = {false};
  EXPECT_FALSE(host.Close());
  EXPECT_EQ(backend.Take(), Calls{"window state 1"});
  EXPECT_TRUE(host.timerRunning());
  host.WindowStateChanged(platform::WindowState::Normal);  // the user restores it
  host.Sync();
  EXPECT_EQ(backend.Take(), Calls{}) << "the window is where the user put it";
}

// The keyboard keeps a control to press: a focus the update disabled goes to the next tab stop
// that can take it, in the table's order.
TEST_F(Host, AFocusOnADisabledControlMovesToTheNextTabStop) {
  struct Case {
    const char* what;
    std::optional<ControlId> focus;  // before the click
    bool idleFirst;                  // the click comes while idle (a start), else while running
    std::deque<bool> answers;        // the boxes' answers, Yes true
    std::optional<ControlId> after;
  } cases[] = {
      {"a start from MULAI", ControlId::StartButton, true, {}, ControlId::AbortButton},
      {"a start with the hours list focused",
       ControlId::HoursList,
       true,
       {},
       ControlId::AbortButton},
      {"an abort answered Yes", ControlId::AbortButton, false, {true}, ControlId::HoursList},
      {"an abort answered No", ControlId::AbortButton, false, {false}, ControlId::AbortButton},
      {"no focus in the window", std::nullopt, true, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded;
    RecordingBackend& b = loaded.backend;
    test::FakeServices& s = loaded.services;
    FormHost& h = loaded.host;
    if (c.idleFirst) {
      loaded.PickPeriod(0, 1);
    } else {
      loaded.StartPeriod(0, 1);
    }
    b.focus = c.focus;
    s.answers = c.answers;
    h.Raise(c.idleFirst ? ControlId::StartButton : ControlId::AbortButton, Event::Click);
    EXPECT_EQ(b.focus, c.after);
  }

  // A warning changes no control: the focus stays, and nothing moves it.
  backend.focus = ControlId::StartButton;
  host.Raise(ControlId::StartButton, Event::Click);
  EXPECT_EQ(backend.focus, ControlId::StartButton);
  for (const std::string& call : backend.calls) {
    EXPECT_EQ(call.rfind("focus", 0), std::string::npos);
  }
}

// A box's modal loop still delivers what other programs post to the window: while a handler runs,
// nothing else starts one, and the clock goes on.
TEST_F(Host, WhileABoxIsOpenOnlyTheClockGoesOn) {
  struct Case {
    const char* what;
    bool running;       // a period runs when the box opens
    ControlId clicked;  // what opens the box
  } cases[] = {
      {"the abort question", true, ControlId::AbortButton},
      {"the close question", true, ControlId::Window},
      {"the warning of an empty list", false, ControlId::StartButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded;
    RecordingBackend& b = loaded.backend;
    test::FakeServices& s = loaded.services;
    FormHost& h = loaded.host;
    if (c.running) loaded.StartPeriod(0, 1);
    int refusedCloses = 0;
    s.whileOpen = [&] {
      for (int i = 0; i < 1000; ++i) {
        refusedCloses += !h.Close();
        h.Raise(ControlId::AbortButton, Event::Click);
        h.Raise(ControlId::StartButton, Event::Click);
      }
      h.Pick(ControlId::MinutesList, 5);
      h.Select(ControlId::ReminderOption);
      b.now += 990'000;
      h.TimerFired();  // a tick falls due meanwhile
    };
    s.answers = {false};
    if (c.clicked == ControlId::Window) {
      EXPECT_FALSE(h.Close()) << "answered No";
    } else {
      h.Raise(c.clicked, Event::Click);
    }
    EXPECT_EQ(s.boxes.size(), 1u) << "no box inside the box";
    EXPECT_EQ(refusedCloses, 1000) << "a close request meanwhile closes nothing";
    EXPECT_EQ(h.form().minutesList.text, c.running ? "1" : "") << "no pick meanwhile";
    EXPECT_FALSE(h.form().reminderOption.value);
    EXPECT_EQ(h.timerRunning(), c.running);
    if (c.running) {
      EXPECT_EQ(h.form().window.caption, "00:01:00") << "the tick that fell due ran";
    }
    EXPECT_FALSE(h.ended());
    // Once the box is answered, input is taken again.
    s.answers = {true};
    EXPECT_TRUE(h.Close());
  }
}

TEST(HostFocus, NextFocusSkipsWhatCannotTakeItAndComesRound) {
  form1::Form1 form;
  EXPECT_EQ(host::NextFocus(form, ControlId::Heading), ControlId::HoursList) << "a label is none";
  EXPECT_EQ(host::NextFocus(form, ControlId::StartButton), ControlId::HoursList)
      << "ABORT is disabled at start; the frame and labels take no focus";
  form.hoursList.visible = false;
  EXPECT_EQ(host::NextFocus(form, ControlId::StartButton), ControlId::MinutesList);
  for (const form1::ControlSpec& spec : form1::kControls) form[spec.id].enabled = false;
  EXPECT_EQ(host::NextFocus(form, ControlId::StartButton), std::nullopt);
}

TEST(HostEnd, TheLastTickStopsShowsShutsDownAndEndsAsTheSeatAnswers) {
  using Kind = platform::EndAnswer::Kind;
  const std::string report =
      "report " + platform::EndFailureMessage("\"shutdown\" ended with status 1");
  struct Case {
    const char* seat;
    Kind answer;
    bool minimised;  // by the user, during the period
    Calls tail;      // after the tick's own changes
  } cases[] = {
      {"goes down", Kind::Began, false, {"stop timer", "flush", "shutdown", "end 0"}},
      {"goes down, the window left minimised",
       Kind::Began,
       true,
       {"stop timer", "flush", "shutdown", "end 0"}},
      {"refuses",
       Kind::Failed,
       false,
       {"stop timer", "flush", "shutdown", "flush", report, "end 1"}},
      {"refuses: a minimised window comes back before the box",
       Kind::Failed,
       true,
       {"stop timer", "flush", "shutdown", "window state 0", "flush", report, "end 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seat);
    RecordingBackend backend;
    backend.answer = c.answer;
    test::FakeServices services;
    FormHost host(backend, services, backend);
    host.Raise(ControlId::Window, Event::Load);
    host.Pick(ControlId::HoursList, 0);
    host.Pick(ControlId::MinutesList, 0);
    host.Raise(ControlId::StartButton, Event::Click);
    if (c.minimised) host.WindowStateChanged(platform::WindowState::Minimized);
    backend.calls.clear();
    backend.now += 990'000;
    // The program's end unwinds through the host unreported: it is no error.
    EXPECT_THROW(host.TimerFired(), ProgramEnded);
    const Calls got = backend.Take();
    ASSERT_GE(got.size(), c.tail.size());
    EXPECT_EQ(Calls(got.end() - static_cast<std::ptrdiff_t>(c.tail.size()), got.end()), c.tail);
    EXPECT_TRUE(host.ended());
  }
}

// Services whose confirmation throws, as a box that cannot be shown might.
template <class E>
class ThrowingServices : public test::FakeServices {
 public:
  explicit ThrowingServices(E e) : e_(e) {}
  bool Confirm(std::string_view, std::string_view) override { throw e_; }

 private:
  E e_;
};

TEST(HostErrors, AnyExceptionIsReportedStopsTheTimerAndEndsInFailure) {
  auto run = [](auto error, const std::string& message, bool minimised = false) {
    SCOPED_TRACE(message);
    RecordingBackend backend;
    ThrowingServices<decltype(error)> services(error);
    FormHost host(backend, services, backend);
    host.Raise(ControlId::Window, Event::Load);
    host.Pick(ControlId::HoursList, 1);
    host.Pick(ControlId::MinutesList, 0);
    host.Raise(ControlId::StartButton, Event::Click);
    if (minimised) host.WindowStateChanged(platform::WindowState::Minimized);
    backend.calls.clear();
    EXPECT_THROW(host.Raise(ControlId::AbortButton, Event::Click), ProgramEnded);
    Calls expected{"stop timer", "flush", "report " + message, "end 1"};
    // A minimised window would hide the box it owns.
    if (minimised) expected.insert(expected.begin() + 1, "window state 0");
    EXPECT_EQ(backend.Take(), expected);
    EXPECT_TRUE(host.ended());
  };
  run(platform::RuntimeError(platform::kErrOverflow), "Run-time error '6':\n\nOverflow");
  run(std::bad_alloc(), std::bad_alloc().what());
  run(42, "Unexpected error");
  run(42, "Unexpected error", true);
}

TEST_F(Host, WhatTheHandlerSetBeforeAnErrorIsShownBehindTheReport) {
  // The start handler has read the lists and flipped nothing yet when the seconds overflow.
  host.Pick(ControlId::HoursList, 1);
  host.Pick(ControlId::MinutesList, 0);
  host.form().secondsList.text = "40000";
  backend.calls.clear();
  EXPECT_THROW(host.Raise(ControlId::StartButton, Event::Click), ProgramEnded);
  const Calls got = backend.Take();
  ASSERT_FALSE(got.empty());
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.back(), "end 1");
  EXPECT_EQ(got[got.size() - 2].rfind("report Run-time error '6':", 0), 0u) << got.back();
  EXPECT_FALSE(host.timerRunning());
}

TEST_F(Host, InputTheFormRefusesIsPutBackAndTakenInputIsNotShownAgain) {
  host.Pick(ControlId::HoursList, 2);
  host.Select(ControlId::SecondOption);
  EXPECT_EQ(backend.Take(), Calls{}) << "the widgets show it already";
  EXPECT_EQ(host.form().hoursList.text, "2");

  StartPeriod(0, 1);
  backend.calls.clear();
  host.Pick(ControlId::HoursList, 7);  // a disabled list, picked by another program
  host.Select(ControlId::FirstOption);
  EXPECT_EQ(backend.Take(), (Calls{"Combo1: index", "Option1: value", "Option2: value"}));
  EXPECT_EQ(host.form().hoursList.text, "0");
  EXPECT_TRUE(host.form().secondOption.value);
}

TEST_F(Host, AChangeAWidgetCannotTakeYetIsOfferedAgainWhole) {
  RecordingBackend late;
  late.notYet = ControlId::SecondsList;
  test::FakeServices services2;
  FormHost host2(late, services2, late);
  host2.Raise(ControlId::Window, Event::Load);
  late.calls.clear();
  late.notYet = ControlId::Window;
  host2.Sync();
  EXPECT_EQ(late.Take(), Calls{"Combo3: items from 0"});

  host.form().hoursList.items.pop_back();
  host.Sync();
  EXPECT_EQ(backend.Take(), Calls{"Combo1: cleared items from 0"});
}

TEST(HostText, ALoneCarriageReturnBreaksTheLineAsCrLfDoes) {
  struct Case {
    const char* caption;
    const char* lineBreak;
    const char* shown;
  } cases[] = {
      {"Biling\r  Sisa", "\n", "Biling\n  Sisa"},
      {"a\r\nb", "\n", "a\nb"},
      {"a\rb", "\r\n", "a\r\nb"},
      {"a\r\nb", "\r\n", "a\r\nb"},
      {"a\nb", "\r\n", "a\nb"},
      {"end\r", "\n", "end\n"},
      {"\r\r\n", "\n", "\n\n"},
      {"", "\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(host::WithLineBreaks(c.caption, c.lineBreak), c.shown);
}

TEST(HostPlacement, TheStoredPlaceWhenItFitsElseCentred) {
  struct Case {
    form1::PixelRect available;
    form1::PixelRect expected;
  };
  const form1::PixelRect stored{637, 219, 380, 309};
  const Case cases[] = {
      {{0, 0, 1280, 1024}, stored},
      {{0, 0, 1017, 528}, stored},                // exactly fits
      {{0, 0, 1016, 528}, {318, 109, 380, 309}},  // one pixel short on the right
      {{0, 0, 800, 600}, {210, 145, 380, 309}},
      {{0, 30, 1280, 1024}, stored},                   // a panel at the top
      {{0, 230, 1280, 794}, {450, 472, 380, 309}},     // a panel taller than the stored top
      {{1280, 0, 1920, 1080}, {2050, 385, 380, 309}},  // a second screen: centred on it
      {{0, 0, 300, 200}, {-40, -54, 380, 309}},        // a screen smaller than the window
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::Place(stored, c.available), c.expected)
        << c.available.left << "," << c.available.top << " " << c.available.width << "x"
        << c.available.height;
  }
}

}  // namespace
