// The command button's look and its keys.
#include "qt/command_button.h"

#include <QKeyEvent>

namespace qt {

// Takes focus by Tab or click, so an unmodified Return or Enter reaches it and becomes a click.
CommandButton::CommandButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setFocusPolicy(Qt::StrongFocus);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter carries KeypadModifier, so that flag is masked out; with Shift or Ctrl held, the
  // key goes to QToolButton.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    click();
    return;
  }
  QToolButton::keyPressEvent(event);
}

}  // namespace qt
