// An X display's name taken apart: the screen only where the name has one the X library would
// take, and the display without it, so that the lock and the watched screen agree.
#include "platform/x_display_name.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using platform::SplitXDisplay;

TEST(SplitXDisplay, TakesTheScreenOffOnlyWhereTheNameHasOne) {
  const struct {
    const char* name;
    const char* display;
    int screen;
  } cases[] = {
      {":0", ":0", 0},
      {":0.1", ":0", 1},
      {"host:12.3", "host:12", 3},
      {"", "", 0},  // no display at all
      {":", ":", 0},
      {":1.", ":1.", 0},  // a dot with no screen after it
      {":0.1x", ":0.1x", 0},
      {"host.example:0", "host.example:0", 0},  // the dot is the host's
      {"host.example:0.2", "host.example:0", 2},
      {"[::1]:5.1", "[::1]:5", 1},
      {"0.1", "0.1", 0},  // no ":", no display number
      {":0.99999999999", ":0", INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::XDisplayName split = SplitXDisplay(c.name);
    EXPECT_EQ(std::string(split.display), c.display);
    EXPECT_EQ(split.screen, c.screen);
  }
}

}  // namespace
