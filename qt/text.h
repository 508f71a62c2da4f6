// UTF-8 texts of the core as Qt strings, converted only at this edge.
#pragma once

#include <QString>
#include <string_view>

namespace qt {

QString FromUtf8(std::string_view utf8);

// A caption as a control shows it: a lone carriage return, like CR LF, breaks the line.
QString DisplayText(std::string_view utf8);

}  // namespace qt
