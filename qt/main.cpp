// The Linux program: Form1 on Qt 6 Widgets, one per user and desktop session.
#include <QApplication>

#include "qt/program.h"
#include "qt/session_lock.h"

int main(int argc, char** argv) {
  // Before Qt connects to the display: a second start only asks the running program forward.
  platform::qt::SessionLock lock;
  if (lock.TakeForThisSession() == platform::qt::SessionLock::Start::Running) return 0;
  QApplication app(argc, argv);
  return platform::qt::Run(app, lock);
}
