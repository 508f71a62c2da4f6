// The X server's connection as Qt's xcb platform holds it.
#include "qt/x11.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QString>

namespace qt {

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace qt
