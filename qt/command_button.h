// A command button with its picture above its caption, which Return presses.
#pragma once

#include <QToolButton>
#include <QWidget>

namespace qt {

// A command button with its picture above its caption; Return and Enter press it when it has the
// focus, as Space does, the way a focused push button behaves on the original platform.
class CommandButton final : public QToolButton {
 public:
  explicit CommandButton(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qt
