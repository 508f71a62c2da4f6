// The floor the Linux program is measured against: a bare Qt 6 window with one label that, like a
// running period, rewrites its label and its title every 990 ms for 61 ticks and then ends.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Reference"));
  label.setWindowTitle(QStringLiteral("Reference"));
  label.setFixedSize(380, 309);
  int remaining = 60;
  QTimer timer;
  timer.setInterval(990);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const QString clock = QString::asprintf("00:%02d:%02d", remaining / 60, remaining % 60);
    label.setText(QStringLiteral("Sisa waktu  : ") + clock);
    label.setWindowTitle(clock);
    if (remaining-- == 0) QApplication::quit();
  });
  timer.start();
  label.show();
  return QApplication::exec();
}
