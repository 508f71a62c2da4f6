// The Linux program: Form1 on Qt 6 Widgets.
#include <QApplication>

#include "platform/qt/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return platform::qt::Run(app);
}
