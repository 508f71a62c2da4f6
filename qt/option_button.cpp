// The option button's mouse moves, passed on to whoever made it.
#include "qt/option_button.h"

#include <QMouseEvent>
#include <utility>

namespace qt {

OptionButton::OptionButton(QWidget* parent, std::function<void()> onMove)
    : QRadioButton(parent), onMove_(std::move(onMove)) {
  setMouseTracking(true);
}

void OptionButton::mouseMoveEvent(QMouseEvent* event) {
  onMove_();
  QRadioButton::mouseMoveEvent(event);
}

}  // namespace qt
