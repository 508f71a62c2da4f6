// What an assistive technology is told of the controls the program draws itself: each is what its
// stock counterpart would be to a screen reader, and its interface is made only when one asks.
#pragma once

class QAccessibleEvent;
class QString;
class QWidget;

namespace qt {

class ListPopup;

// Has Qt ask this program first for the interfaces of its own controls. Nothing is made, and
// nothing costs anything, until an assistive technology asks for one.
void InstallAccessibility();

// For tests on a platform without an accessibility bridge: the changes go to `tell` (none: to Qt,
// as they do to a reader).
void ListenAsIfAReaderDid(void (*tell)(QAccessibleEvent*));

// How many of this program's interfaces were made so far: none while nothing asks.
int AccessibleInterfacesMade();

// A label's text changed from `before` to `now`: told to an assistive technology if one listens.
void TellTextChanged(QWidget& label, const QString& before, const QString& now);

// The window's caption changed (a tick's clock): its name, and its own title bar's, to a reader.
void TellCaptionChanged(QWidget& window);

// The pop-up's highlighted item is now `item`: focused and selected to a reader that listens.
void TellHighlighted(ListPopup& popup, int item);

}  // namespace qt
