// An X display's name taken apart: the display it names and the screen on it.
#pragma once

#include <string_view>

namespace platform {

struct XDisplayName {
  std::string_view display;  // the name without its screen: ":0.1" is ":0"
  int screen = 0;            // the screen the name asks for: ":0.1" is 1, ":0" is 0
};

// `name` as "host:display.screen": a screen is the digits after the last "." that follows the last
// ":", and only when nothing else follows them. Any other name is all display, on screen 0: one
// without a screen (":0"), or one the X library refuses to connect to (":1.", ":0.1x"). A screen
// past what an int holds reads as the largest int, a screen no server has.
XDisplayName SplitXDisplay(std::string_view name);

}  // namespace platform
