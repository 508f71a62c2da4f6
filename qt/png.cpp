// PNG through libpng's simplified reader, which Qt's own PNG support is built on: Qt's image reader
// would first load every image-format plugin there is to ask each whether it knows the file.
#include "qt/png.h"

#include <png.h>

#include <QByteArray>
#include <QResource>
#include <QtGlobal>

namespace platform::qt {

QImage ReadPng(const QString& resource) {
  const QResource file(resource);
  if (!file.isValid()) return {};
  const QByteArray data = file.uncompressedData();
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.constData(), static_cast<size_t>(data.size()))) {
    return {};
  }
  // QImage's ARGB32 is one 0xAARRGGBB word a pixel: B, G, R, A in memory on a little-endian
  // machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  png.format = PNG_FORMAT_BGRA;
#else
  png.format = PNG_FORMAT_ARGB;
#endif
  QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
  if (image.isNull() ||
      !png_image_finish_read(&png, nullptr, image.bits(),
                             static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
    png_image_free(&png);
    return {};
  }
  return image;
}

}  // namespace platform::qt
