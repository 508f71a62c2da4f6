// What a handler needs from the platform while it runs. Each backend implements the services; tests
// fake them.
#pragma once

#include <string_view>

#include "platform/colour.h"

namespace platform {

class Services {
 public:
  virtual ~Services() = default;

  // A modal question with Yes and No buttons and no icon; true when Yes was pressed.
  virtual bool Confirm(std::string_view prompt, std::string_view title) = 0;

  // A modal box with an exclamation icon and an OK button.
  virtual void Warn(std::string_view prompt, std::string_view title) = 0;

  // From now on every pixel of the window drawn in exactly this colour is not shown.
  virtual void MakeColourSeeThrough(Colour key) = 0;
};

}  // namespace platform
