// Start-up of the Linux program: its identity and style, Form1 loaded and shown, the event loop.
#pragma once

class QApplication;

namespace qt {

class SessionLock;

// The application's style: Fusion, built into Qt, so that the controls keep the sizes the table
// gives them on every desktop, with lists that drop down below themselves.
void UseFusionStyle();

// Runs the program in `app` until it ends, bringing its window forward when a later start asks
// through `lock`; returns the exit status.
int Run(QApplication& app, SessionLock& lock);

}  // namespace qt
