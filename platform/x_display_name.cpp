// An X display's name taken apart by one rule, for the session lock's name and the screen to watch.
#include "platform/x_display_name.h"

#include <climits>
#include <cstddef>

namespace platform {

XDisplayName SplitXDisplay(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  const std::size_t dot = name.rfind('.');
  if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon ||
      dot + 1 == name.size()) {
    return {name, 0};
  }
  int screen = 0;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return {name, 0};
    const int digit = c - '0';
    screen = screen > (INT_MAX - digit) / 10 ? INT_MAX : screen * 10 + digit;
  }
  return {name.substr(0, dot), screen};
}

}  // namespace platform
