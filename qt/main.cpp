// The Linux program: Form1 on Qt 6 Widgets, one per user and desktop session.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <thread>

#include "qt/program.h"
#include "qt/session_lock.h"

int main(int argc, char** argv) {
  // Before Qt connects to the display: a second start only asks the running program forward.
  qt::SessionLock lock;
  if (lock.TakeForThisSession() == qt::SessionLock::Start::Running) return 0;
  // The window's first font has fontconfig read its configuration and font caches, some
  // milliseconds of files on the way to the first frame: a thread reads them while Qt connects.
  std::thread fonts([] { FcInit(); });
  QApplication app(argc, argv);
  fonts.join();  // before the first font is asked for, so that they are read once
  return qt::Run(app, lock);
}
