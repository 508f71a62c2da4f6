// The core's UTF-8 texts to Qt's strings.
#include "qt/text.h"

#include <QChar>

namespace platform::qt {

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString DisplayText(std::string_view utf8) {
  QString shown = FromUtf8(utf8);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

}  // namespace platform::qt
