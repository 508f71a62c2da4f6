// The widget inside the window's frame that holds the controls, painted by the form's window.
#pragma once

#include <QWidget>

class QPaintEvent;

namespace qt {

class FormWindow;

// The client area: it paints the picture and the back colour and holds the controls; the mouse
// moves over it go on to the window.
class ClientArea final : public QWidget {
 public:
  explicit ClientArea(FormWindow& form);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FormWindow& form_;
};

}  // namespace qt
