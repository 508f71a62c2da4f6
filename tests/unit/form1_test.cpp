// The control table, the form built from it, the load and hover handlers, the event wiring and
// which events a disabled control takes (none).
#include "form1/form1.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/period_fixture.h"

namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::Event;
using form1::Form1;
using form1::kControls;
using form1::Spec;
using test::FakeServices;

// Code elsewhere can use a ControlId as a direct position in kControls, so the rows must stand in
// the order of the ids. Inserting a row in the middle shifts every later id and tab index
// together.
TEST(ControlTable, TabOrderMatchesIdsAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    EXPECT_EQ(form1::Index(kControls[i].id), i) << "a row's place is its tab index";
    // insert returns false in its second member when the name is already in the set, so the
    // failure lands on the later of two equal names.
    EXPECT_TRUE(names.insert(kControls[i].name).second) << kControls[i].name;
  }
  EXPECT_EQ(form1::TabIndex(Spec(ControlId::NameLabel)), 11);
  // The timer has a row and an id like the others but cannot take a place in the tab order, so
  // TabIndex answers -1 instead of its row number.
  EXPECT_EQ(form1::TabIndex(Spec(ControlId::Timer)), -1);
  EXPECT_EQ(std::vector<ControlId>(form1::kOptionGroup.begin(), form1::kOptionGroup.end()),
            (std::vector<ControlId>{ControlId::FirstOption, ControlId::SecondOption,
                                    ControlId::ReminderOption}));
}

// Both programs scale the design's own lengths (an inset, an icon's side, a line) so.
TEST(ControlTable, TheDesignsPixelLengthsScaleWithTheDpi) {
  // Lengths scale by dpi / 96 and round to the nearest pixel, halves up: 7 at 144 is 10.5 and
  // gives 11, 1 at 120 is 1.25 and gives 1. A length above zero never vanishes: 1 at 40 is about
  // 0.42, yet stays 1, while 0 stays 0.
  struct Case {
    int pixels, dpi, scaled;
  } cases[] = {{7, 96, 7},  {7, 144, 11}, {7, 120, 9}, {32, 120, 40}, {32, 72, 24},
               {1, 144, 2}, {1, 120, 1},  {1, 40, 1},  {0, 144, 0},   {3, 192, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(form1::DesignPixels(c.pixels, c.dpi), c.scaled) << c.pixels << " px at " << c.dpi;
  }
}

TEST(ControlTable, OnlyTheDesignedControlsLieInsideTheClientArea) {
  // Sizes here are in the design's own units, not pixels; both sides of the comparison below come
  // straight from the specs, before ToPixels.
  const auto& client = form1::kForm1Spec.client;
  std::set<ControlId> inside;
  for (const auto& c : kControls) {
    // A timer has no place on the window, and a control inside the frame is placed relative to the
    // frame, so comparing either with the client area would mean nothing.
    if (c.kind == ControlKind::Timer || c.container != ControlId::Window) continue;
    if (c.rect.top < client.height && c.rect.left < client.width) {
      inside.insert(c.id);
    } else {
      // Controls outside the design are parked below the client area, not to its right. The bound
      // keeps them well clear of the bottom edge, so one that slips up close to it fails here.
      EXPECT_GE(c.rect.top, 5520) << c.name;
    }
  }
  // The seconds list, the three options, ABORT and the name label are absent from this set
  // although their visible property is true: their position alone keeps them out of sight.
  EXPECT_EQ(inside,
            (std::set<ControlId>{ControlId::Heading, ControlId::HoursList, ControlId::MinutesList,
                                 ControlId::StartButton, ControlId::TimeFrame}));
  EXPECT_EQ(Spec(ControlId::StatusLabel).container, ControlId::TimeFrame);
}

TEST(Placement, ControlsAndFontsAtEachDpi) {
  using form1::PixelRect;
  // Left, top, width, height and font size each scale and round separately, halves up. START at
  // 144 dpi: the width 57 * 1.5 = 85.5 gives 86, the height 55 * 1.5 = 82.5 gives 83, the font 15
  // * 1.5 = 22.5 gives 23.
  struct Case {
    ControlId id;
    int dpi;
    PixelRect rect;
    int fontPixels;
  } cases[] = {
      {ControlId::Heading, 96, {24, 48, 308, 32}, 27},
      {ControlId::HoursList, 96, {96, 80, 57, 40}, 27},
      {ControlId::StartButton, 96, {160, 120, 57, 55}, 15},
      {ControlId::TimeFrame, 96, {14, 188, 351, 105}, 27},
      {ControlId::StatusLabel, 96, {10, 30, 233, 34}, 29},
      {ControlId::FirstOption, 96, {416, 432, 89, 17}, 13},
      {ControlId::HoursList, 120, {120, 100, 71, 50}, 34},   // 33.75 px rounds up
      {ControlId::TimeFrame, 144, {21, 282, 527, 158}, 41},  // 157.5 and 40.5 round up
      {ControlId::StartButton, 144, {240, 180, 86, 83}, 23},
      {ControlId::StatusLabel, 192, {20, 60, 466, 68}, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Spec(c.id).name << " at " << c.dpi);
    EXPECT_EQ(form1::ToPixels(Spec(c.id).rect, c.dpi), c.rect);
    EXPECT_EQ(form1::FontPixels(Spec(c.id).font, c.dpi), c.fontPixels);
  }
  EXPECT_EQ(form1::ToPixels(form1::kForm1Spec.client, 96), (PixelRect{637, 219, 380, 309}));
  EXPECT_EQ(form1::FontPixels(form1::kForm1Spec.font, 96), 11);
}

// The state checked here is what the constructor alone leaves, before Load runs: the lists are
// still empty, ABORT and the timer are off, and the status label is hidden until a period starts.
TEST(Form1, OpensIdleWithTheDesignedProperties) {
  Form1 form;
  EXPECT_EQ(form.window.caption, "Waktoria");
  EXPECT_EQ(form.window.windowState, platform::WindowState::Normal);
  struct Case {
    ControlId id;
    const char* caption;
    bool enabled, visible;
    platform::Colour fore;
  } cases[] = {
      {ControlId::Heading, "         JAM         MENIT   ", true, true, platform::Bgr(0x0000FF)},
      {ControlId::HoursList, "", true, true, platform::Bgr(0x000000)},
      {ControlId::MinutesList, "", true, true, platform::Bgr(0x000000)},
      {ControlId::SecondsList, "", true, true, platform::Bgr(0xFF0000)},
      {ControlId::FirstOption, "Klik Disini", true, true, form1::kWindowTextColour},
      {ControlId::SecondOption, "Klik Disini", true, true, form1::kWindowTextColour},
      {ControlId::ReminderOption, "Klik Disini Sebelum Menjalankan Waktu", true, true,
       form1::kWindowTextColour},
      {ControlId::StartButton, "MULAI", true, true, form1::kButtonTextColour},
      {ControlId::AbortButton, "ABORT", false, true, form1::kButtonTextColour},
      {ControlId::TimeFrame, "        Waktu Tersisa          ", true, true,
       platform::Bgr(0xFFFFFF)},
      {ControlId::StatusLabel, "Sisa Waktu Anda", true, false, platform::Bgr(0x00FF00)},
      {ControlId::NameLabel, "Waktoria", true, true, platform::Bgr(0x000000)},
      {ControlId::Timer, "", false, true, platform::Colour{}},
  };
  // Collecting addresses proves that the lookup by id gives each control its own object. A wrong
  // mapping between two controls with equal properties, such as the hours and minutes lists, would
  // pass the other checks.
  std::set<const platform::Control*> distinct;
  for (const Case& c : cases) {
    const platform::Control& control = form[c.id];
    SCOPED_TRACE(Spec(c.id).name);
    EXPECT_TRUE(distinct.insert(&control).second) << "two names reach one control";
    EXPECT_EQ(control.caption, c.caption);
    EXPECT_EQ(control.enabled, c.enabled);
    EXPECT_EQ(control.visible, c.visible);
    EXPECT_EQ(control.foreColour, c.fore);
    EXPECT_TRUE(control.text.empty() && control.items.empty() && !control.value);
  }
  EXPECT_EQ(form[ControlId::TimeFrame].backColour, platform::Bgr(0x000000));
  EXPECT_EQ(form[ControlId::ReminderOption].backColour, form1::kWindowColour);
  EXPECT_EQ(form[ControlId::Timer].interval, 990);
  // Handlers and tests reach a control both by member and by id. Were these two objects, enabling
  // the timer through one would go unseen through the other.
  EXPECT_EQ(&form[ControlId::Timer], &form.timer) << "the countdown's view is the form's own";
  EXPECT_EQ(&form[ControlId::SecondsList], &form.secondsList);
}

TEST(UserInput, APickSetsTheListTextAndAnOptionClearsTheOthers) {
  Form1 form;
  FakeServices services;
  // The lists have no items until Load fills them with 0 to 59, so without this call every pick
  // below would be out of range.
  form1::FormLoad(form, services);
  struct Pick {
    int index;
    int listIndex;
    // An index outside 0 to 59 clears the selection rather than keeping the last one: after 59, a
    // pick of 60 (one past the end) leaves -1 and an empty text. The order of the rows matters,
    // since 60 follows a valid pick it has to erase.
    const char* text;
  } picks[] = {{7, 7, "7"}, {0, 0, "0"}, {59, 59, "59"}, {60, -1, ""}, {-1, -1, ""}};
  for (const Pick& p : picks) {
    form1::PickListItem(form, ControlId::MinutesList, p.index);
    EXPECT_EQ(form.minutesList.listIndex, p.listIndex) << p.index;
    EXPECT_EQ(form.minutesList.text, p.text) << p.index;
  }
  EXPECT_EQ(form.hoursList.text, "") << "a pick touches its own list only";

  // Starting with the second option and ending with the first makes both the second and the
  // reminder option go on and then off again, so the clearing is really exercised.
  for (ControlId chosen :
       {ControlId::SecondOption, ControlId::ReminderOption, ControlId::FirstOption}) {
    form1::SelectOption(form, chosen);
    for (ControlId o :
         {ControlId::FirstOption, ControlId::SecondOption, ControlId::ReminderOption}) {
      EXPECT_EQ(form[o].value, o == chosen);
    }
  }
}

TEST(FormLoad, FillsTheListsAndMakesTheKeyColourSeeThrough) {
  Form1 form;
  FakeServices services;
  form1::Raise(form, ControlId::Window, Event::Load, services);
  for (ControlId list : {ControlId::HoursList, ControlId::MinutesList, ControlId::SecondsList}) {
    const auto& items = form[list].items;
    // This must stop the test on failure, because the loop below indexes the items up to 59.
    ASSERT_EQ(items.size(), 60u);
    // Each item's text equals its index, so a pick of index 5 also means the value 5.
    for (int v = 0; v < 60; ++v) EXPECT_EQ(items[static_cast<std::size_t>(v)], std::to_string(v));
    EXPECT_EQ(form[list].text, "");
    EXPECT_EQ(form[list].listIndex, -1);
  }
  EXPECT_EQ(form.window.backColour, platform::Bgr(0xFFFF00));
  // The key handed to the services has to equal the window's background colour above, or the wrong
  // pixels would become see-through. Comparing the whole vector also shows that Load asks just
  // once.
  EXPECT_EQ(services.seeThrough, (std::vector<platform::Colour>{platform::Bgr(0xFFFF00)}));
  EXPECT_TRUE(services.boxes.empty());
}

TEST(HoverColours, OptionTurnsBlueAndTheSurfaceTurnsAllBlack) {
  Form1 form;
  FakeServices services;
  const ControlId options[] = {ControlId::FirstOption, ControlId::SecondOption,
                               ControlId::ReminderOption};
  // All three are hovered before any check, which shows that entering one option does not reset
  // the one left behind. Only a move over the window's surface does that, for all three at once.
  for (ControlId o : options) form1::Raise(form, o, Event::MouseMove, services);
  for (ControlId o : options) EXPECT_EQ(form[o].foreColour, platform::Bgr(0xFF0000));
  form1::Raise(form, ControlId::Window, Event::MouseMove, services);
  for (ControlId o : options) EXPECT_EQ(form[o].foreColour, platform::Bgr(0x000000));
  form1::Raise(form, ControlId::SecondOption, Event::MouseMove, services);
  EXPECT_EQ(form[ControlId::FirstOption].foreColour, platform::Bgr(0x000000));
  EXPECT_EQ(form[ControlId::SecondOption].foreColour, platform::Bgr(0xFF0000));
}

TEST(Wiring, UnwiredEventsDoNothing) {
  Form1 form;
  FakeServices services;
  // A copy taken before any event serves as the reference for the colours and enabled flags
  // compared at the end.
  const Form1 before = form;
  struct Case {
    ControlId source;
    Event event;
  } cases[] = {
      {ControlId::Heading, Event::Click},         {ControlId::TimeFrame, Event::Click},
      {ControlId::StartButton, Event::MouseMove}, {ControlId::FirstOption, Event::Click},
      {ControlId::HoursList, Event::Click},       {ControlId::StatusLabel, Event::MouseMove}};
  for (const Case& c : cases) {
    const form1::Outcome outcome = form1::Raise(form, c.source, c.event, services);
    EXPECT_EQ(outcome.cancel, 0);
    EXPECT_FALSE(outcome.effects.any());
  }
  for (const form1::ControlSpec& spec : form1::kControls) {
    EXPECT_EQ(form[spec.id].foreColour, before[spec.id].foreColour);
    EXPECT_EQ(form[spec.id].enabled, before[spec.id].enabled);
  }
  EXPECT_TRUE(services.boxes.empty());
}

// The steps build on one another: the lists must be filled before a start, and ABORT and the timer
// take events only once the start has enabled them.
TEST(Wiring, EachEventReachesItsHandler) {
  Form1 form;
  FakeServices services;
  form1::Raise(form, ControlId::Window, Event::Load, services);
  form[ControlId::HoursList].text = "0";
  form[ControlId::MinutesList].text = "1";
  form1::Raise(form, ControlId::StartButton, Event::Click, services);
  EXPECT_TRUE(form[ControlId::Timer].enabled);
  form1::Raise(form, ControlId::Timer, Event::Timer, services);
  // The first tick shows the full period and the countdown goes down from the second one, so one
  // minute reads 00:01:00 here, not 00:00:59.
  EXPECT_EQ(form.window.caption, "00:01:00");
  services.answers = {true};
  form1::Raise(form, ControlId::AbortButton, Event::Click, services);
  EXPECT_EQ(form.window.caption, "TIME OUT");
  services.answers = {false};
  // Answering No to the close question sets cancel to 1, which tells the caller to keep the window
  // open.
  EXPECT_EQ(form1::Raise(form, ControlId::Window, Event::Unload, services).cancel, 1);
}

// The role is written along with the number, so two colours with the same bgr but different roles
// compare as different. The hover over the window relies on it: the options go from the window
// text colour to plain black.
std::string Text(platform::Colour c) {
  return std::to_string(static_cast<int>(c.role)) + ':' + std::to_string(c.bgr);
}

// Everything of the form that an event could change, as text: two states compare, and a difference
// shows in the failure message.
std::string Snapshot(const Form1& form) {
  std::ostringstream out;
  out << form.window.caption << '|' << Text(form.window.backColour) << '|'
      << static_cast<int>(form.window.windowState) << '|' << form.state.actionText << ' '
      << form.state.hours << ' ' << form.state.minutes << ' ' << form.state.seconds << '\n';
  for (const form1::ControlSpec& spec : kControls) {
    const platform::Control& c = form[spec.id];
    out << spec.name << ": " << c.caption << '|' << c.text << '|' << c.enabled << c.visible
        << c.value << '|' << Text(c.foreColour) << '|' << c.items.size() << '|' << c.listIndex
        << '\n';
  }
  return out.str();
}

// A loaded window with both lists picked (0 h 5 min), idle or running that period.
struct Seat {
  // The order is fixed: Load fills the lists, the picks need those items, and a start needs both
  // picks and then disables the lists. The seconds list stays unpicked, which a start accepts.
  explicit Seat(bool running) {
    form1::FormLoad(form, services);
    form1::PickListItem(form, ControlId::HoursList, 0);
    form1::PickListItem(form, ControlId::MinutesList, 5);
    if (running) form1::Raise(form, ControlId::StartButton, Event::Click, services);
  }
  Form1 form;
  FakeServices services;
};

// How the input reaches the form: a pick and a selection go by the form's own calls, the rest are
// events raised through the wiring.
enum class Input { Click, Tick, Hover, Pick, Select, Load, Close };
// Indexed by the value of Input, so the names must keep the order of the enumerators, and a new
// one needs its name at the same place.
constexpr const char* kInputNames[] = {"click", "tick", "hover", "pick", "select", "load", "close"};

TEST(EnabledRule, OnlyTheWindowAndEnabledControlsReachTheirHandlers) {
  struct Case {
    ControlId source;
    Input input;
    bool reachesIdle, reachesRunning;
  } cases[] = {
      {ControlId::StartButton, Input::Click, true, false},
      {ControlId::AbortButton, Input::Click, false, true},
      {ControlId::Timer, Input::Tick, false, true},
      {ControlId::HoursList, Input::Pick, true, false},
      {ControlId::MinutesList, Input::Pick, true, false},
      {ControlId::SecondsList, Input::Pick, true, false},  // unseen, yet only Enabled decides
      {ControlId::FirstOption, Input::Select, true, false},
      {ControlId::ReminderOption, Input::Select, true, false},
      {ControlId::SecondOption, Input::Hover, true, false},
      {ControlId::Window, Input::Hover, true, true},
      {ControlId::Window, Input::Close, true, true},
      {ControlId::Window, Input::Load, true, true},
  };
  for (const Case& c : cases) {
    for (bool running : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << (c.source == ControlId::Window ? "Form1" : Spec(c.source).name) << ' '
                   << kInputNames[static_cast<int>(c.input)]
                   << (running ? " while running" : " while idle"));
      Seat seat(running);
      Form1& form = seat.form;
      // FakeServices fails the test when a question finds no answer, so one is supplied even for
      // inputs that should ask nothing; the boxes show whether it was used.
      seat.services.answers = {true};  // were a question asked
      const std::string before = Snapshot(form);
      form1::Outcome outcome;
      switch (c.input) {
        case Input::Pick:
          // Index 9 differs from everything the seat has picked (0, 5 and nothing), so a pick that
          // gets through is bound to change the snapshot.
          form1::PickListItem(form, c.source, 9);
          break;
        case Input::Select:
          form1::SelectOption(form, c.source);
          break;
        default: {
          // Only Close is left for the last branch. An Input added later would be raised as Unload
          // too, unless it gets a branch of its own.
          const Event event = c.input == Input::Click   ? Event::Click
                              : c.input == Input::Tick  ? Event::Timer
                              : c.input == Input::Hover ? Event::MouseMove
                              : c.input == Input::Load  ? Event::Load
                                                        : Event::Unload;
          outcome = form1::Raise(form, c.source, event, seat.services);
        }
      }
      if (running ? c.reachesRunning : c.reachesIdle) {
        // Either sign counts, because a handler may show itself only by asking its question, as a
        // close can, without changing the form.
        EXPECT_TRUE(Snapshot(form) != before || !seat.services.boxes.empty()) << "no handler ran";
      } else {
        EXPECT_EQ(Snapshot(form), before) << "a disabled control's input came through";
        EXPECT_TRUE(seat.services.boxes.empty()) << "a question was asked";
        EXPECT_FALSE(outcome.effects.any());
      }
    }
  }
}

TEST(EnabledRule, ClicksOnADisabledButtonNeitherStartNorStopAPeriod) {
  // ABORT while idle, were it answered Yes, would flip the idle look to running: a shutdown at the
  // next tick, with no period ever started.
  Seat idle(false);
  idle.services.answers = {true};
  form1::Raise(idle.form, ControlId::AbortButton, Event::Click, idle.services);
  // A timer that is off must ignore every tick, so several are sent; effects from any of them
  // would mean that the refused click had started something.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(
        form1::Raise(idle.form, ControlId::Timer, Event::Timer, idle.services).effects.any());
  }
  EXPECT_EQ(idle.form.window.caption, "Waktoria");
  EXPECT_FALSE(idle.form.timer.enabled);
  EXPECT_TRUE(idle.services.boxes.empty());

  // MULAI during a period would flip the controls back and stop the countdown.
  Seat running(true);
  form1::Raise(running.form, ControlId::Timer, Event::Timer, running.services);
  EXPECT_EQ(running.form.window.caption, "00:05:00");
  form1::Raise(running.form, ControlId::StartButton, Event::Click, running.services);
  form1::Raise(running.form, ControlId::Timer, Event::Timer, running.services);
  EXPECT_EQ(running.form.window.caption, "00:04:59") << "the countdown goes on";

  // A tick already queued when the period is aborted finds the timer off.
  running.services.answers = {true};
  form1::Raise(running.form, ControlId::AbortButton, Event::Click, running.services);
  // The comparison below only has meaning if the abort really happened, so the test stops here
  // otherwise.
  ASSERT_EQ(running.form.window.caption, "TIME OUT");
  const std::string aborted = Snapshot(running.form);
  form1::Raise(running.form, ControlId::Timer, Event::Timer, running.services);
  EXPECT_EQ(Snapshot(running.form), aborted) << "TIME OUT stays, and the clock with it";
}

}  // namespace
