// What each widget of the window last showed, so that bringing the widgets in line with the form
// gives each only what changed since.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "form1/form1.h"
#include "platform/colour.h"
#include "platform/forms.h"

namespace host {

using form1::ControlId;

// What of a control differs from what its widget shows.
struct ControlChange {
  bool caption = false;
  bool enabled = false;
  bool visible = false;
  bool colours = false;       // the fore or the back colour
  bool value = false;         // an option button's selection
  bool itemsCleared = false;  // a list lost items: it is emptied, then filled from firstNewItem (0)
  std::size_t firstNewItem = 0;  // a list's items from here on are new to it
  bool itemsAdded = false;
  bool listIndex = false;  // a list's picked item

  bool any() const {
    return caption || enabled || visible || colours || value || itemsCleared || itemsAdded ||
           listIndex;
  }
  // Everything: for a widget made bare, or whose state is not known.
  static ControlChange All();
};

struct WindowChange {
  bool caption = false;
  bool backColour = false;
  bool windowState = false;

  bool any() const { return caption || backColour || windowState; }
};

class WidgetRecord {
 public:
  // The widgets are made from the form as it is (lists empty); the window's caption and colour are
  // still to be given.
  explicit WidgetRecord(const form1::Form1& form);

  // The widget of `id` was made again from the form as it is now, its list empty.
  void Adopt(const form1::Form1& form, ControlId id);

  ControlChange Diff(const form1::Form1& form, ControlId id) const;
  WindowChange DiffWindow(const form1::Form1& form) const;
  // The widget, or the window, now shows the form's values.
  void Commit(const form1::Form1& form, ControlId id);
  void CommitWindow(const form1::Form1& form);

  // What the user's own input left in a widget, before the form has had its say.
  void ShowsListIndex(ControlId list, int index) { of(list).listIndex = index; }
  void ShowsValue(ControlId option, bool value) { of(option).value = value; }
  void ShowsWindowState(platform::WindowState state) { windowState_ = state; }
  // The window was made showing this caption.
  void ShowsCaption(const std::string& caption) { caption_ = caption; }

 private:
  struct Control {
    std::string caption;
    bool enabled = true;
    bool visible = true;
    platform::Colour foreColour;
    platform::Colour backColour;
    bool value = false;
    int listIndex = -1;
    std::size_t items = 0;
  };
  Control& of(ControlId id) { return controls_[form1::Index(id)]; }
  const Control& of(ControlId id) const { return controls_[form1::Index(id)]; }

  std::array<Control, form1::kControlCount> controls_{};
  std::optional<std::string> caption_;
  std::optional<platform::Colour> backColour_;
  platform::WindowState windowState_ = platform::WindowState::Normal;
};

}  // namespace host
