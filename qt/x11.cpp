// The X server's connection as Qt's xcb platform holds it.
#include "qt/x11.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QString>

namespace qt {

bool OnX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

xcb_connection_t* X11Connection() {
  if (!OnX11()) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace qt
