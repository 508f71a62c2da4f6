// The core's UTF-8 texts to Qt's strings.
#include "qt/text.h"

#include "host/form_host.h"

namespace qt {

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString DisplayText(std::string_view utf8) {
  return FromUtf8(host::WithLineBreaks(utf8, "\n"));
}

}  // namespace qt
