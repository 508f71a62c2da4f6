// Conversions from the control table's colours, fonts and twips to what Qt widgets take.
#include "platform/qt/appearance.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

namespace platform::qt {

QColor ToQColor(Colour colour, const QPalette& system) {
  if (colour & 0x80000000u) {
    switch (colour & 0xFFu) {
      case window::kSysWindow & 0xFFu:
        return system.color(QPalette::Base);
      case window::kSysWindowText & 0xFFu:
        return system.color(QPalette::WindowText);
      case window::kSysButtonFace & 0xFFu:
        return system.color(QPalette::Button);
      case window::kSysButtonText & 0xFFu:
        return system.color(QPalette::ButtonText);
      default:
        return system.color(QPalette::Window);
    }
  }
  return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                static_cast<int>((colour >> 16) & 0xFFu));
}

namespace {

// The face itself where it is installed, else its metric twin straight away: a face that is missing
// would be looked for among every installed font's fallbacks first.
QStringList FamiliesFor(std::string_view face) {
  static std::string_view checked;
  static bool installed = false;
  const QString name = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()));
  if (face != checked) {
    installed = QFontDatabase::hasFamily(name);
    checked = face;
  }
  const QString fallback =
      QString::fromUtf8(kFallbackFace.data(), static_cast<qsizetype>(kFallbackFace.size()));
  return installed ? QStringList{name, fallback} : QStringList{fallback};
}

}  // namespace

QFont TableFont(const window::FontSpec& spec, int dpi) {
  QFont font;
  font.setFamilies(FamiliesFor(spec.face));
  // A whole number of pixels, as the table's sizes were chosen to give (20.25 pt is 27 px at 96
  // DPI).
  font.setPixelSize(static_cast<int>(std::lround(spec.points * dpi / 72.0)));
  font.setWeight(static_cast<QFont::Weight>(spec.weight));
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  return font;
}

QRect ToPixels(const window::TwipsRect& rect, int dpi) {
  return {window::TwipsToPixels(rect.left, dpi), window::TwipsToPixels(rect.top, dpi),
          window::TwipsToPixels(rect.width, dpi), window::TwipsToPixels(rect.height, dpi)};
}

QString DisplayText(std::string_view text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

}  // namespace platform::qt
