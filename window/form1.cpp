// Form1's run-time state, its load and hover handlers, and the table that wires events to handlers.
#include "window/form1.h"

#include <string>

namespace window {

// Copies the design specs into live control state, then routes events to handlers through one
// table. Raise finds the rows for a source and event, and their small adapters call the load and
// hover code here or the countdown functions, which work on a view that Countdown builds for each
// call. Only the unload adapter sets the cancel value that Raise returns.
Form1::Form1() {
  window.caption = std::string(kForm1Spec.caption);
  window.backColour = kForm1Spec.backColour;
  for (const ControlSpec& spec : kControls) {
    platform::Control& c = controls[Index(spec.id)];
    c.caption = std::string(spec.caption);
    c.enabled = spec.enabled;
    c.visible = spec.visible;
    c.foreColour = spec.foreColour;
    c.backColour = spec.backColour.value_or(0);
    c.interval = spec.interval;
  }
}

// The entries are matched by position, so swapping two combos or two options would still compile
// but exchange their roles.
countdown::CountdownForm Form1::Countdown() {
  auto& c = *this;
  return {window,
          c[ControlId::Label2],
          c[ControlId::Combo1],
          c[ControlId::Combo2],
          c[ControlId::Combo3],
          c[ControlId::Option1],
          c[ControlId::Option2],
          c[ControlId::Option3],
          c[ControlId::cmdexecute],
          c[ControlId::cmdabort],
          c[ControlId::Timer1],
          state};
}

void FormLoad(Form1& form, platform::Services& services) {
  // Both bounds are included, and items are appended without clearing, so a second load would list
  // each number twice.
  for (int v = kListFirst; v <= kListLast; ++v) {
    for (ControlId list : {ControlId::Combo1, ControlId::Combo2, ControlId::Combo3}) {
      form[list].items.push_back(std::to_string(v));
    }
  }
  // Replaces the spec's back colour; it must equal the key passed below, or the background would
  // not turn see-through.
  form.window.backColour = kKeyColour;
  services.MakeColourSeeThrough(kKeyColour);
}

void FormMouseMove(Form1& form) {
  for (ControlId option : {ControlId::Option1, ControlId::Option2, ControlId::Option3}) {
    form[option].foreColour = kRestColour;
  }
}

// The other options keep their colour; FormMouseMove is what resets them all.
void OptionMouseMove(Form1& form, ControlId option) {
  form[option].foreColour = kHoverColour;
}

namespace {

void OnLoad(Form1& form, ControlId, platform::Services& services, int&) {
  FormLoad(form, services);
}
void OnFormMouseMove(Form1& form, ControlId, platform::Services&, int&) {
  FormMouseMove(form);
}
void OnOptionMouseMove(Form1& form, ControlId source, platform::Services&, int&) {
  OptionMouseMove(form, source);
}
// A false result from the countdown's FormUnload becomes cancel = 1; otherwise cancel stays 0.
void OnUnload(Form1& form, ControlId, platform::Services& services, int& cancel) {
  auto view = form.Countdown();
  if (!countdown::FormUnload(view, services)) cancel = 1;
}
void OnStart(Form1& form, ControlId, platform::Services& services, int&) {
  auto view = form.Countdown();
  countdown::CmdExecuteClick(view, services);
}
void OnAbort(Form1& form, ControlId, platform::Services& services, int&) {
  auto view = form.Countdown();
  countdown::CmdAbortClick(view, services);
}
void OnTimer(Form1& form, ControlId, platform::Services& services, int&) {
  auto view = form.Countdown();
  countdown::CountdownTick(view, services);
}

}  // namespace

const std::array<Wiring, 9> kWiring{{
    {ControlId::Form1, Event::Load, OnLoad},
    {ControlId::Form1, Event::MouseMove, OnFormMouseMove},
    {ControlId::Form1, Event::Unload, OnUnload},
    {ControlId::Option1, Event::MouseMove, OnOptionMouseMove},
    {ControlId::Option2, Event::MouseMove, OnOptionMouseMove},
    {ControlId::Option3, Event::MouseMove, OnOptionMouseMove},
    {ControlId::cmdexecute, Event::Click, OnStart},
    {ControlId::cmdabort, Event::Click, OnAbort},
    {ControlId::Timer1, Event::Timer, OnTimer},
}};

// Every matching row runs, in table order, sharing one cancel value. A pair with no row does
// nothing and returns 0.
int Raise(Form1& form, ControlId source, Event event, platform::Services& services) {
  int cancel = 0;
  for (const Wiring& w : kWiring) {
    if (w.source == source && w.event == event) w.handler(form, source, services, cancel);
  }
  return cancel;
}

}  // namespace window
