// The control table, the form built from it, the load and hover handlers and the event wiring.
#include "window/form1.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/unit/period_fixture.h"

namespace {

using test::FakeServices;
using window::ControlId;
using window::ControlKind;
using window::Event;
using window::Form1;
using window::kControls;
using window::Spec;

TEST(ControlTable, TabOrderMatchesIdsAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    EXPECT_EQ(window::Index(kControls[i].id), i);
    EXPECT_TRUE(names.insert(kControls[i].name).second) << kControls[i].name;
    if (kControls[i].kind != ControlKind::Timer) {
      EXPECT_EQ(kControls[i].tabIndex, static_cast<int>(i));
    }
  }
}

TEST(ControlTable, OnlyTheDesignedControlsLieInsideTheClientArea) {
  const auto& client = window::kForm1Spec.client;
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

TEST(ControlTable, PixelsAtTheScreensDpi) {
  EXPECT_EQ(window::TwipsToPixels(5700, 96), 380);
  EXPECT_EQ(window::TwipsToPixels(4635, 96), 309);
  EXPECT_EQ(window::TwipsToPixels(9555, 96), 637);
  EXPECT_EQ(window::TwipsToPixels(855, 144), 86);  // 85.5 rounds up
  EXPECT_EQ(window::TwipsToPixels(855, 120), 71);
}

TEST(Form1, OpensIdleWithTheDesignedProperties) {
  Form1 form;
  EXPECT_EQ(form.window.caption, "Waktoria");
  EXPECT_EQ(form.window.windowState, platform::WindowState::Normal);
  for (const auto& spec : kControls) {
    const auto& c = form[spec.id];
    EXPECT_EQ(c.caption, spec.caption) << spec.name;
    EXPECT_EQ(c.enabled, spec.enabled) << spec.name;
    EXPECT_EQ(c.visible, spec.visible) << spec.name;
    EXPECT_TRUE(c.text.empty() && c.items.empty() && !c.value) << spec.name;
  }
  EXPECT_FALSE(form[ControlId::cmdabort].enabled);
  EXPECT_FALSE(form[ControlId::Label2].visible);
  EXPECT_FALSE(form[ControlId::Timer1].enabled);
  EXPECT_EQ(form[ControlId::Timer1].interval, 990);
  EXPECT_EQ(form[ControlId::Label1].caption, "         JAM         MENIT   ");
  EXPECT_EQ(form[ControlId::Frame1].caption, "        Waktu Tersisa          ");
}

TEST(FormLoad, FillsTheListsAndMakesTheKeyColourSeeThrough) {
  Form1 form;
  FakeServices services;
  window::Raise(form, ControlId::Form1, Event::Load, services);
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
  for (ControlId o : options) window::Raise(form, o, Event::MouseMove, services);
  for (ControlId o : options) EXPECT_EQ(form[o].foreColour, 0xFF0000u);
  window::Raise(form, ControlId::Form1, Event::MouseMove, services);
  for (ControlId o : options) EXPECT_EQ(form[o].foreColour, 0x000000u);
  window::Raise(form, ControlId::Option2, Event::MouseMove, services);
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
  for (const Case& c : cases) EXPECT_EQ(window::Raise(form, c.source, c.event, services), 0);
  for (std::size_t i = 0; i < window::kControlCount; ++i) {
    EXPECT_EQ(form.controls[i].foreColour, before.controls[i].foreColour);
    EXPECT_EQ(form.controls[i].enabled, before.controls[i].enabled);
  }
  EXPECT_TRUE(services.boxes.empty());
}

TEST(Wiring, EachEventReachesItsHandler) {
  Form1 form;
  FakeServices services;
  window::Raise(form, ControlId::Form1, Event::Load, services);
  form[ControlId::Combo1].text = "0";
  form[ControlId::Combo2].text = "1";
  window::Raise(form, ControlId::cmdexecute, Event::Click, services);
  EXPECT_TRUE(form[ControlId::Timer1].enabled);
  window::Raise(form, ControlId::Timer1, Event::Timer, services);
  EXPECT_EQ(form.window.caption, "00:01:00");
  services.answers = {platform::kMsgBoxYes};
  window::Raise(form, ControlId::cmdabort, Event::Click, services);
  EXPECT_EQ(form.window.caption, "TIME OUT");
  services.answers = {platform::kMsgBoxNo};
  EXPECT_EQ(window::Raise(form, ControlId::Form1, Event::Unload, services), 1);
}

}  // namespace
