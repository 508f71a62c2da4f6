// The platform services on Qt: the question and warning boxes and see-through for the handlers,
// and the box that reports a failure.
#pragma once

#include <string_view>

#include "platform/colour.h"
#include "platform/services.h"

class QWidget;

namespace qt {

// What the services need from the window they serve: the owner of its boxes, and its shape.
class ServedWindow {
 public:
  virtual ~ServedWindow() = default;
  // The window that message boxes belong to, or null for boxes of their own.
  virtual QWidget* BoxOwner() = 0;
  // From now on pixels drawn in `key` are not shown.
  virtual void MakeColourSeeThrough(platform::Colour key) = 0;
};

class Services final : public platform::Services {
 public:
  explicit Services(ServedWindow& window) : window_(window) {}

  bool Confirm(std::string_view prompt, std::string_view title) override;
  void Warn(std::string_view prompt, std::string_view title) override;
  void MakeColourSeeThrough(platform::Colour key) override;

 private:
  ServedWindow& window_;
};

// Shows a failure, the end's or a run-time error's, in a critical box owned by `owner` (or on its
// own), and waits for its OK.
void ShowFailureBox(QWidget* owner, std::string_view message);

}  // namespace qt
