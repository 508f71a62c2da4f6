// Start-up of the Linux program: Load before the window is first shown, then events to the end.
#include "platform/qt/program.h"

#include <QApplication>
#include <QIcon>
#include <QProxyStyle>

#include "platform/qt/form_window.h"

namespace platform::qt {
namespace {

class Look final : public QProxyStyle {
 public:
  Look() : QProxyStyle(QStringLiteral("Fusion")) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Fusion would open a list as a menu as tall as its 60 items; a drop-down list drops below.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

void UseLook() {
  QApplication::setStyle(new Look);
}

int Run(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("Waktoria"));
  QApplication::setApplicationVersion(QStringLiteral(WAKTORIA_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("waktoria"));
  UseLook();
  FormWindow form(SystemHooks());
  QApplication::setWindowIcon(form.windowIcon());
  form.Load();
  form.ShowAtStoredPlace();
  return app.exec();
}

}  // namespace platform::qt
