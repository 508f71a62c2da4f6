// Conversions from the control table's colours, fonts and twips to what Qt widgets take.
#include "qt/appearance.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qt/text.h"

namespace qt {

QColor ToQColor(platform::Colour colour, const QPalette& system) {
  switch (colour.role) {
    case platform::ColourRole::Exact:
      break;
    case platform::ColourRole::Window:
      return system.color(QPalette::Base);
    case platform::ColourRole::WindowText:
      return system.color(QPalette::WindowText);
    case platform::ColourRole::ButtonFace:
      return system.color(QPalette::Button);
    case platform::ColourRole::ButtonText:
      return system.color(QPalette::ButtonText);
  }
  return QColor(Red(colour), Green(colour), Blue(colour));
}

platform::ColourPair ReadableOn(const QPalette& system, platform::Colour fore,
                                platform::Colour back) {
  return platform::Readable(fore, back, [&system](platform::Colour c) {
    const QColor q = ToQColor(c, system);
    return static_cast<std::uint32_t>(q.red()) | static_cast<std::uint32_t>(q.green()) << 8 |
           static_cast<std::uint32_t>(q.blue()) << 16;
  });
}

namespace {

// The face itself where it is installed, else its metric twin straight away: a face that is missing
// would be looked for among every installed font's fallbacks first. Installed means a family of
// that name: hasFamily() would also ask fontconfig for the face's aliases, which costs milliseconds
// at start and calls a face installed where only its twin is.
QStringList FamiliesFor(std::string_view face) {
  static std::string_view checked;
  static bool installed = false;
  const QString name = FromUtf8(face);
  if (face != checked) {
    installed = QFontDatabase::families().contains(name, Qt::CaseInsensitive);
    checked = face;
  }
  const QString fallback = FromUtf8(kFallbackFace);
  return installed ? QStringList{name, fallback} : QStringList{fallback};
}

}  // namespace

QFont TableFont(const form1::FontSpec& spec, int dpi) {
  QFont font;
  font.setFamilies(FamiliesFor(spec.face));
  font.setPixelSize(form1::FontPixels(spec, dpi));
  font.setWeight(static_cast<QFont::Weight>(spec.weight));
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  return font;
}

int LayoutDpi(double logicalDpi, double ratio) {
  const int dpi = static_cast<int>(std::lround(logicalDpi));
  if (ratio <= 0 || logicalDpi * ratio >= form1::kDesignDpi) return dpi;
  return static_cast<int>(std::lround(form1::kDesignDpi / ratio));
}

QRect ToQRect(const form1::TwipsRect& rect, int dpi) {
  const form1::PixelRect r = form1::ToPixels(rect, dpi);
  return {r.left, r.top, r.width, r.height};
}

QImage PictureAt(const QImage& picture, double pixelsPerInch) {
  if (picture.isNull() || pixelsPerInch == form1::kDesignDpi) return picture;
  const double scale = pixelsPerInch / form1::kDesignDpi;
  const int width = std::max(1, static_cast<int>(std::lround(picture.width() * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(picture.height() * scale)));
  if (picture.format() != QImage::Format_Indexed8) {
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  // Qt scales a byte a pixel by other rounding than words, so each pixel's index is scaled as an
  // opaque word, and the picture keeps its colour table and a byte a pixel.
  QImage codes(picture.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    const uchar* from = picture.constScanLine(y);
    auto* to = reinterpret_cast<QRgb*>(codes.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) to[x] = 0xFF000000u | from[x];
  }
  const QImage scaled = codes.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QImage out(scaled.size(), QImage::Format_Indexed8);
  out.setColorTable(picture.colorTable());
  for (int y = 0; y < out.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
    uchar* to = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x) to[x] = static_cast<uchar>(from[x] & 0xFFu);
  }
  return out;
}

}  // namespace qt
