// The run-time properties of a window and of its controls, as the handlers read and write them.
#pragma once

#include <string>
#include <vector>

#include "platform/colour.h"

namespace platform {

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

struct Control {
  std::string caption;
  std::string text;  // a list's text: empty until an item is picked
  bool enabled = true;
  bool visible = true;
  Colour foreColour;
  Colour backColour;
  bool value = false;  // an option button's selection
  std::vector<std::string> items;
  int listIndex = -1;
  int interval = 0;  // a timer's interval in milliseconds
};

struct Window {
  std::string caption;
  Colour backColour;
  WindowState windowState = WindowState::Normal;
};

}  // namespace platform
