// An option button that reports the mouse moving over it.
#pragma once

#include <QRadioButton>
#include <QWidget>
#include <functional>

namespace qt {

// An option button whose MouseMove goes to `onMove`; the move does not go on to the window beneath.
class OptionButton final : public QRadioButton {
 public:
  OptionButton(QWidget* parent, std::function<void()> onMove);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onMove_;
};

}  // namespace qt
