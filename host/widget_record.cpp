// The snapshot of what the widgets show, and how it differs from the form.
#include "host/widget_record.h"

namespace host {

ControlChange ControlChange::All() {
  ControlChange all;
  all.caption = all.enabled = all.visible = all.colours = all.value = all.itemsCleared =
      all.itemsAdded = all.listIndex = true;
  return all;
}

WidgetRecord::WidgetRecord(const form1::Form1& form) : windowState_(form.window.windowState) {
  for (const form1::ControlSpec& spec : form1::kControls) Adopt(form, spec.id);
}

void WidgetRecord::Adopt(const form1::Form1& form, ControlId id) {
  const platform::Control& c = form[id];
  of(id) = {c.caption, c.enabled, c.visible, c.foreColour, c.backColour, c.value, -1, 0};
}

ControlChange WidgetRecord::Diff(const form1::Form1& form, ControlId id) const {
  const platform::Control& c = form[id];
  const Control& s = of(id);
  ControlChange change;
  change.caption = c.caption != s.caption;
  change.enabled = c.enabled != s.enabled;
  change.visible = c.visible != s.visible;
  change.colours = c.foreColour != s.foreColour || c.backColour != s.backColour;
  change.value = c.value != s.value;
  change.itemsCleared = c.items.size() < s.items;
  change.firstNewItem = change.itemsCleared ? 0 : s.items;
  change.itemsAdded = c.items.size() > change.firstNewItem;
  // An emptied list has lost its pick.
  change.listIndex = c.listIndex != s.listIndex || (change.itemsCleared && c.listIndex >= 0);
  return change;
}

WindowChange WidgetRecord::DiffWindow(const form1::Form1& form) const {
  const platform::Window& w = form.window;
  return {w.caption != caption_, w.backColour != backColour_, w.windowState != windowState_};
}

void WidgetRecord::Commit(const form1::Form1& form, ControlId id) {
  const platform::Control& c = form[id];
  of(id) = {c.caption,    c.enabled, c.visible,   c.foreColour,
            c.backColour, c.value,   c.listIndex, c.items.size()};
}

void WidgetRecord::CommitWindow(const form1::Form1& form) {
  caption_ = form.window.caption;
  backColour_ = form.window.backColour;
  windowState_ = form.window.windowState;
}

}  // namespace host
