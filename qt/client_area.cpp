// The client area's painting, which is the form window's: the picture, the back colour, the layer.
#include "qt/client_area.h"

#include <QPaintEvent>
#include <QString>

#include "qt/form_window.h"

namespace qt {

ClientArea::ClientArea(FormWindow& form) : QWidget(&form), form_(form) {
  setObjectName(QStringLiteral("ClientArea"));
}

void ClientArea::paintEvent(QPaintEvent* event) {
  form_.PaintClient(*this, event->region());
}

}  // namespace qt
