// Form1's run-time state, its load and hover handlers, what the user's picks do to it, and the
// table that wires events to handlers.
#include "form1/form1.h"

#include <string>

namespace form1 {
namespace {

using Member = platform::Control Form1::*;

// In ControlId order.
constexpr std::array<Member, kControlCount> kMembers{
    &Form1::heading,     &Form1::hoursList,    &Form1::minutesList,    &Form1::secondsList,
    &Form1::firstOption, &Form1::secondOption, &Form1::reminderOption, &Form1::startButton,
    &Form1::abortButton, &Form1::timeFrame,    &Form1::statusLabel,    &Form1::nameLabel,
    &Form1::timer,
};

}  // namespace

// Copies the design table into the run-time controls. The loop can index *this because all members
// are constructed before the body runs. The lists stay empty until FormLoad.
Form1::Form1() {
  window.caption = std::string(kForm1Spec.caption);
  window.backColour = kForm1Spec.backColour;
  for (const ControlSpec& spec : kControls) {
    platform::Control& c = (*this)[spec.id];
    c.caption = std::string(spec.caption);
    c.enabled = spec.enabled;
    c.visible = spec.visible;
    c.foreColour = spec.foreColour;
    // A row without a back colour gets the default Colour here, so only the table's empty optional
    // still tells that the control is transparent.
    c.backColour = spec.backColour.value_or(Colour{});
    c.interval = spec.interval;
  }
}

// Looks the member up through kMembers, so that array must keep ControlId order. ControlId::Window
// equals kControlCount, one past the last entry, and must not be passed.
platform::Control& Form1::operator[](ControlId id) {
  return this->*kMembers[Index(id)];
}

const platform::Control& Form1::operator[](ControlId id) const {
  return this->*kMembers[Index(id)];
}

bool PickListItem(Form1& form, ControlId list, int index) {
  platform::Control& c = form[list];
  if (!c.enabled) return false;
  const bool valid = index >= 0 && static_cast<std::size_t>(index) < c.items.size();
  c.listIndex = valid ? index : -1;
  // After loading, a list holds 60 items: index 59 gives "59", while 60 or -1 gives listIndex -1
  // and empty text, which StartClick answers with a warning for hours or minutes.
  c.text = valid ? c.items[static_cast<std::size_t>(index)] : std::string();
  return true;
}

bool SelectOption(Form1& form, ControlId option) {
  if (!form[option].enabled) return false;
  // One pass sets the chosen button and clears the others, so no earlier selection survives.
  for (ControlId o : kOptionGroup) {
    form[o].value = o == option;
  }
  return true;
}

// Appends without clearing, so it has to run once per form: a second Load would list 0 to 59
// twice.
void FormLoad(Form1& form, platform::Services& services) {
  for (int v = kListFirst; v <= kListLast; ++v) {
    for (ControlId list : {ControlId::HoursList, ControlId::MinutesList, ControlId::SecondsList}) {
      form[list].items.push_back(std::to_string(v));
    }
  }
  // The background and the see-through colour must be the same value, or the window surface would
  // stay opaque.
  form.window.backColour = kKeyColour;
  services.MakeColourSeeThrough(kKeyColour);
}

void FormMouseMove(Form1& form) {
  for (ControlId option : kOptionGroup) {
    form[option].foreColour = kRestColour;
  }
}

// Leaves the other options alone; they keep the hover colour until FormMouseMove resets them.
void OptionMouseMove(Form1& form, ControlId option) {
  form[option].foreColour = kHoverColour;
}

namespace {

void OnLoad(Form1& form, ControlId, platform::Services& services, Outcome&) {
  FormLoad(form, services);
}
void OnFormMouseMove(Form1& form, ControlId, platform::Services&, Outcome&) {
  FormMouseMove(form);
}
void OnOptionMouseMove(Form1& form, ControlId source, platform::Services&, Outcome&) {
  OptionMouseMove(form, source);
}
void OnUnload(Form1& form, ControlId, platform::Services& services, Outcome& outcome) {
  // The senses are opposite: FormUnload returns true to allow the close, while a non-zero cancel
  // refuses it.
  if (!countdown::FormUnload(form, services)) outcome.cancel = 1;
}
void OnStart(Form1& form, ControlId, platform::Services& services, Outcome&) {
  countdown::StartClick(form, services);
}
void OnAbort(Form1& form, ControlId, platform::Services& services, Outcome&) {
  countdown::AbortClick(form, services);
}
void OnTimer(Form1& form, ControlId, platform::Services&, Outcome& outcome) {
  // The tick only records its effects in the outcome; the host carries them out after syncing the
  // window.
  countdown::CountdownTick(form, outcome.effects);
}

// Every event that has a handler; no other is handled.
constexpr Wiring kWiring[] = {
    {ControlId::Window, Event::Load, OnLoad},
    {ControlId::Window, Event::MouseMove, OnFormMouseMove},
    {ControlId::Window, Event::Unload, OnUnload},
    {ControlId::FirstOption, Event::MouseMove, OnOptionMouseMove},
    {ControlId::SecondOption, Event::MouseMove, OnOptionMouseMove},
    {ControlId::ReminderOption, Event::MouseMove, OnOptionMouseMove},
    {ControlId::StartButton, Event::Click, OnStart},
    {ControlId::AbortButton, Event::Click, OnAbort},
    {ControlId::Timer, Event::Timer, OnTimer},
};

}  // namespace

Outcome Raise(Form1& form, ControlId source, Event event, platform::Services& services) {
  Outcome outcome;
  // The one rule for every event: the window is always live (Form1 has no Enabled of its own).
  if (source != ControlId::Window && !form[source].enabled) return outcome;
  // The search doesn't stop at a match, so a second row for the same source and event would run
  // too, sharing this outcome.
  for (const Wiring& w : kWiring) {
    if (w.source == source && w.event == event) w.handler(form, source, services, outcome);
  }
  return outcome;
}

}  // namespace form1
