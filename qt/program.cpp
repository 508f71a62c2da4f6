// Start-up of the Linux program: Load before the window is first shown, then events to the end.
#include "qt/program.h"

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QThreadPool>
#include <optional>
#include <string>

#include "qt/accessibility.h"
#include "qt/form_window.h"
#include "qt/session_lock.h"

namespace qt {
namespace {

class FusionStyle final : public QProxyStyle {
 public:
  FusionStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Fusion would open a list as a menu as tall as its 60 items; a drop-down list drops below.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// A later start on the same desktop session asks this window forward through the lock's socket.
void ComeForwardOnRequest(SessionLock& lock, QWidget& window) {
  if (lock.listener() < 0) return;
  auto* requests = new QSocketNotifier(lock.listener(), QSocketNotifier::Read, &window);
  QObject::connect(requests, &QSocketNotifier::activated, &window, [&lock, &window] {
    const std::optional<std::string> token = lock.Serve();
    if (!token) return;
    // A Wayland compositor gives the focus only for the token of the start that asked for it.
    if (!token->empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(*token));
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
}

}  // namespace

void UseFusionStyle() {
  QApplication::setStyle(new FusionStyle);
}

int Run(QApplication& app, SessionLock& lock) {
  QApplication::setApplicationName(QStringLiteral("Waktoria"));
  QApplication::setApplicationVersion(QStringLiteral(WAKTORIA_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("waktoria"));
  UseFusionStyle();
  InstallAccessibility();  // a list append: interfaces come only when a reader asks
  // Qt's raster engine hands a large fill (a button's rounded frame) to the global pool's threads,
  // one a core, each started, woken and kept for it: one thread does it as well for this window.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  FormWindow form(SystemHooks());
  QApplication::setWindowIcon(form.windowIcon());
  form.Load();
  form.ShowAtStoredPlace();
  ComeForwardOnRequest(lock, form);  // after the show: nothing of it comes before the first paint
  return app.exec();
}

}  // namespace qt
