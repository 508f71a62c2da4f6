// The control table, the form built from it, the load and hover handlers, the event wiring and
// which events a disabled control takes (none).
#include "form1/form1.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/unit/period_fixture.h"

namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::Event;
using form1::Form1;
using form1::kControls;
using form1::Spec;
using test::FakeServices;

TEST(ControlTable, TabOrderMatchesIdsAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    EXPECT_EQ(form1::Index(kControls[i].id), i);
    EXPECT_TRUE(names.insert(kControls[i].name).second) << kControls[i].name;
    if (kControls[i].kind != ControlKind::Timer) {
      EXPECT_EQ(kControls[i].tabIndex, static_cast<int>(i));
    }
  }
}

TEST(ControlTable, OnlyTheDesignedControlsLieInsideTheClientArea) {
  const auto& client = form1::kForm1Spec.client;
  std::set<ControlId> inside;
  for (const auto& c : kControls) {
    if (c.kind == ControlKind::Timer || c.container != ControlId::Form1) continue;
    if (c.rect.top < client.height && c.rect.left < client.width) {
      inside.insert(c.id);
    } else {
      EXPECT_GE(c.rect.top, 5520) << c.name;
    }
  }
  EXPECT_EQ(inside, (std::set<ControlId>{ControlId::Label1, ControlId::Combo1, ControlId::Combo2,
                                         ControlId::cmdexecute, ControlId::Frame1}));
  EXPECT_EQ(Spec(ControlId::Label2).container, ControlId::Frame1);
}

TEST(Placement, ControlsAndFontsAtEachDpi) {
  using form1::PixelRect;
  struct Case {
    ControlId id;
    int dpi;
    PixelRect rect;
    int fontPixels;
  } cases[] = {
      {ControlId::Label1, 96, {24, 48, 308, 32}, 27},
      {ControlId::Combo1, 96, {96, 80, 57, 40}, 27},
      {ControlId::cmdexecute, 96, {160, 120, 57, 55}, 15},
      {ControlId::Frame1, 96, {14, 188, 351, 105}, 27},
      {ControlId::Label2, 96, {10, 30, 233, 34}, 29},
      {ControlId::Option1, 96, {416, 432, 89, 17}, 13},
      {ControlId::Combo1, 120, {120, 100, 71, 50}, 34},   // 33.75 px rounds up
      {ControlId::Frame1, 144, {21, 282, 527, 158}, 41},  // 157.5 and 40.5 round up
      {ControlId::cmdexecute, 144, {240, 180, 86, 83}, 23},
      {ControlId::Label2, 192, {20, 60, 466, 68}, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Spec(c.id).name << " at " << c.dpi);
    EXPECT_EQ(form1::ToPixels(Spec(c.id).rect, c.dpi), c.rect);
    EXPECT_EQ(form1::FontPixels(Spec(c.id).font, c.dpi), c.fontPixels);
  }
  EXPECT_EQ(form1::ToPixels(form1::kForm1Spec.client, 96), (PixelRect{637, 219, 380, 309}));
  EXPECT_EQ(form1::FontPixels(form1::kForm1Spec.font, 96), 11);
}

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
      {ControlId::Label1, "         JAM         MENIT   ", true, true, 0x0000FF},
      {ControlId::Combo1, "", true, true, 0x000000},
      {ControlId::Combo2, "", true, true, 0x000000},
      {ControlId::Combo3, "", true, true, 0xFF0000},
      {ControlId::Option1, "Klik Disini", true, true, 0x80000008},
      {ControlId::Option2, "Klik Disini", true, true, 0x80000008},
      {ControlId::Option3, "Klik Disini Sebelum Menjalankan Waktu", true, true, 0x80000008},
      {ControlId::cmdexecute, "MULAI", true, true, 0x80000012},
      {ControlId::cmdabort, "ABORT", false, true, 0x80000012},
      {ControlId::Frame1, "        Waktu Tersisa          ", true, true, 0xFFFFFF},
      {ControlId::Label2, "Sisa Waktu Anda", true, false, 0x00FF00},
      {ControlId::Label10, "Waktoria", true, true, 0x000000},
      {ControlId::Timer1, "", false, true, 0},
  };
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
  EXPECT_EQ(form[ControlId::Frame1].backColour, 0x000000u);
  EXPECT_EQ(form[ControlId::Option3].backColour, 0x80000005u);
  EXPECT_EQ(form[ControlId::Timer1].interval, 990);
  EXPECT_EQ(&form[ControlId::Timer1], &form.Timer1) << "the countdown's view is the form's own";
  EXPECT_EQ(&form[ControlId::Combo3], &form.Combo3);
}

TEST(UserInput, APickSetsTheListTextAndAnOptionClearsTheOthers) {
  Form1 form;
  FakeServices services;
  form1::FormLoad(form, services);
  struct Pick {
    int index;
    int listIndex;
    const char* text;
  } picks[] = {{7, 7, "7"}, {0, 0, "0"}, {59, 59, "59"}, {60, -1, ""}, {-1, -1, ""}};
  for (const Pick& p : picks) {
    form1::PickListItem(form, ControlId::Combo2, p.index);
    EXPECT_EQ(form.Combo2.listIndex, p.listIndex) << p.index;
    EXPECT_EQ(form.Combo2.text, p.text) << p.index;
  }
  EXPECT_EQ(form.Combo1.text, "") << "a pick touches its own list only";

  for (ControlId chosen : {ControlId::Option2, ControlId::Option3, ControlId::Option1}) {
    form1::SelectOption(form, chosen);
    for (ControlId o : {ControlId::Option1, ControlId::Option2, ControlId::Option3}) {
      EXPECT_EQ(form[o].value, o == chosen);
    }
  }
}

TEST(FormLoad, FillsTheListsAndMakesTheKeyColourSeeThrough) {
  Form1 form;
  FakeServices services;
  form1::Raise(form, ControlId::Form1, Event::Load, services);
  for (ControlId list : {ControlId::Combo1, ControlId::Combo2, ControlId::Combo3}) {
    const auto& items = form[list].items;
    ASSERT_EQ(items.size(), 60u);
    for (int v = 0; v < 60; ++v) EXPECT_EQ(items[static_cast<std::size_t>(v)], std::to_string(v));
    EXPECT_EQ(form[list].text, "");
    EXPECT_EQ(form[list].listIndex, -1);
  }
  EXPECT_EQ(form.window.backColour, 0xFFFF00u);
  EXPECT_EQ(services.seeThrough, (std::vector<platform::Colour>{0xFFFF00}));
  EXPECT_TRUE(services.boxes.empty());
}

TEST(HoverColours, OptionTurnsBlueAndTheSurfaceTurnsAllBlack) {
  Form1 form;
  FakeServices services;
  const ControlId options[] = {ControlId::Option1, ControlId::Option2, ControlId::Option3};
  for (ControlId o : options) form1::Raise(form, o, Event::MouseMove, services);
  for (ControlId o : options) EXPECT_EQ(form[o].foreColour, 0xFF0000u);
  form1::Raise(form, ControlId::Form1, Event::MouseMove, services);
  for (ControlId o : options) EXPECT_EQ(form[o].foreColour, 0x000000u);
  form1::Raise(form, ControlId::Option2, Event::MouseMove, services);
  EXPECT_EQ(form[ControlId::Option1].foreColour, 0u);
  EXPECT_EQ(form[ControlId::Option2].foreColour, 0xFF0000u);
}

TEST(Wiring, UnwiredEventsDoNothing) {
  Form1 form;
  FakeServices services;
  const Form1 before = form;
  struct Case {
    ControlId source;
    Event event;
  } cases[] = {{ControlId::Label1, Event::Click},         {ControlId::Frame1, Event::Click},
               {ControlId::cmdexecute, Event::MouseMove}, {ControlId::Option1, Event::Click},
               {ControlId::Combo1, Event::Click},         {ControlId::Label2, Event::MouseMove}};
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

TEST(Wiring, EachEventReachesItsHandler) {
  Form1 form;
  FakeServices services;
  form1::Raise(form, ControlId::Form1, Event::Load, services);
  form[ControlId::Combo1].text = "0";
  form[ControlId::Combo2].text = "1";
  form1::Raise(form, ControlId::cmdexecute, Event::Click, services);
  EXPECT_TRUE(form[ControlId::Timer1].enabled);
  form1::Raise(form, ControlId::Timer1, Event::Timer, services);
  EXPECT_EQ(form.window.caption, "00:01:00");
  services.answers = {true};
  form1::Raise(form, ControlId::cmdabort, Event::Click, services);
  EXPECT_EQ(form.window.caption, "TIME OUT");
  services.answers = {false};
  EXPECT_EQ(form1::Raise(form, ControlId::Form1, Event::Unload, services).cancel, 1);
}

// Everything of the form that an event could change, as text: two states compare, and a difference
// shows in the failure message.
std::string Snapshot(const Form1& form) {
  std::ostringstream out;
  out << form.window.caption << '|' << form.window.backColour << '|'
      << static_cast<int>(form.window.windowState) << '|' << form.state.actionText << ' '
      << form.state.hours << ' ' << form.state.minutes << ' ' << form.state.seconds << '\n';
  for (const form1::ControlSpec& spec : kControls) {
    const platform::Control& c = form[spec.id];
    out << spec.name << ": " << c.caption << '|' << c.text << '|' << c.enabled << c.visible
        << c.value << '|' << c.foreColour << '|' << c.items.size() << '|' << c.listIndex << '\n';
  }
  return out.str();
}

// A loaded window with both lists picked (0 h 5 min), idle or running that period.
struct Seat {
  explicit Seat(bool running) {
    form1::FormLoad(form, services);
    form1::PickListItem(form, ControlId::Combo1, 0);
    form1::PickListItem(form, ControlId::Combo2, 5);
    if (running) form1::Raise(form, ControlId::cmdexecute, Event::Click, services);
  }
  Form1 form;
  FakeServices services;
};

// How the input reaches the form: a pick and a selection go by the form's own calls, the rest are
// events raised through the wiring.
enum class Input { Click, Tick, Hover, Pick, Select, Load, Close };
constexpr const char* kInputNames[] = {"click", "tick", "hover", "pick", "select", "load", "close"};

TEST(EnabledRule, OnlyTheWindowAndEnabledControlsReachTheirHandlers) {
  struct Case {
    ControlId source;
    Input input;
    bool reachesIdle, reachesRunning;
  } cases[] = {
      {ControlId::cmdexecute, Input::Click, true, false},
      {ControlId::cmdabort, Input::Click, false, true},
      {ControlId::Timer1, Input::Tick, false, true},
      {ControlId::Combo1, Input::Pick, true, false},
      {ControlId::Combo2, Input::Pick, true, false},
      {ControlId::Combo3, Input::Pick, true, false},  // unseen, yet only Enabled decides
      {ControlId::Option1, Input::Select, true, false},
      {ControlId::Option3, Input::Select, true, false},
      {ControlId::Option2, Input::Hover, true, false},
      {ControlId::Form1, Input::Hover, true, true},
      {ControlId::Form1, Input::Close, true, true},
      {ControlId::Form1, Input::Load, true, true},
  };
  for (const Case& c : cases) {
    for (bool running : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << (c.source == ControlId::Form1 ? "Form1" : Spec(c.source).name) << ' '
                   << kInputNames[static_cast<int>(c.input)]
                   << (running ? " while running" : " while idle"));
      Seat seat(running);
      Form1& form = seat.form;
      seat.services.answers = {true};  // were a question asked
      const std::string before = Snapshot(form);
      form1::Outcome outcome;
      switch (c.input) {
        case Input::Pick:
          form1::PickListItem(form, c.source, 9);
          break;
        case Input::Select:
          form1::SelectOption(form, c.source);
          break;
        default: {
          const Event event = c.input == Input::Click   ? Event::Click
                              : c.input == Input::Tick  ? Event::Timer
                              : c.input == Input::Hover ? Event::MouseMove
                              : c.input == Input::Load  ? Event::Load
                                                        : Event::Unload;
          outcome = form1::Raise(form, c.source, event, seat.services);
        }
      }
      if (running ? c.reachesRunning : c.reachesIdle) {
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
  form1::Raise(idle.form, ControlId::cmdabort, Event::Click, idle.services);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(
        form1::Raise(idle.form, ControlId::Timer1, Event::Timer, idle.services).effects.any());
  }
  EXPECT_EQ(idle.form.window.caption, "Waktoria");
  EXPECT_FALSE(idle.form.Timer1.enabled);
  EXPECT_TRUE(idle.services.boxes.empty());

  // MULAI during a period would flip the controls back and stop the countdown.
  Seat running(true);
  form1::Raise(running.form, ControlId::Timer1, Event::Timer, running.services);
  EXPECT_EQ(running.form.window.caption, "00:05:00");
  form1::Raise(running.form, ControlId::cmdexecute, Event::Click, running.services);
  form1::Raise(running.form, ControlId::Timer1, Event::Timer, running.services);
  EXPECT_EQ(running.form.window.caption, "00:04:59") << "the countdown goes on";

  // A tick already queued when the period is aborted finds the timer off.
  running.services.answers = {true};
  form1::Raise(running.form, ControlId::cmdabort, Event::Click, running.services);
  ASSERT_EQ(running.form.window.caption, "TIME OUT");
  const std::string aborted = Snapshot(running.form);
  form1::Raise(running.form, ControlId::Timer1, Event::Timer, running.services);
  EXPECT_EQ(Snapshot(running.form), aborted) << "TIME OUT stays, and the clock with it";
}

}  // namespace
