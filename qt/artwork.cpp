// The artwork as the build decoded it: a colour table and runs of one index, or plain words.
#include "qt/artwork.h"

#include <QList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace qt {
namespace {

struct CompiledPicture {
  std::string_view file;
  int width;
  int height;
  const std::uint32_t* words;  // the colour table, or every pixel when there are no runs
  std::size_t wordCount;
  const std::uint8_t* runs;  // pairs of a run's length less one and its index
  std::size_t runBytes;
};

#include "artwork_data.inc"

QImage Decoded(const CompiledPicture& art) {
  const auto pixels = static_cast<std::size_t>(art.width) * static_cast<std::size_t>(art.height);
  if (!art.runs) {
    if (art.wordCount != pixels) return {};
    // The words are 0xAARRGGBB in the machine's own order, as ARGB32 is: used where they lie.
    return QImage(reinterpret_cast<const uchar*>(art.words), art.width, art.height,
                  static_cast<qsizetype>(art.width) * 4, QImage::Format_ARGB32);
  }
  QImage image(art.width, art.height, QImage::Format_Indexed8);
  if (image.isNull()) return {};
  image.setColorTable(QList<QRgb>(art.words, art.words + art.wordCount));
  // The runs go on from one row to the next, which lie a row's padding apart in the image.
  std::size_t x = 0;
  int y = 0;
  uchar* row = image.scanLine(0);
  for (std::size_t at = 0; at + 1 < art.runBytes && y < art.height; at += 2) {
    std::size_t length = std::size_t{art.runs[at]} + 1;
    const uchar index = art.runs[at + 1];
    while (length > 0 && y < art.height) {
      const std::size_t here = std::min(length, static_cast<std::size_t>(art.width) - x);
      std::memset(row + x, index, here);
      x += here;
      length -= here;
      if (x == static_cast<std::size_t>(art.width)) {
        x = 0;
        if (++y < art.height) row = image.scanLine(y);
      }
    }
  }
  if (y != art.height) return {};
  return image;
}

}  // namespace

QImage CompiledArtwork(std::string_view file) {
  const auto* found = std::find_if(std::begin(kCompiledArtwork), std::end(kCompiledArtwork),
                                   [&](const CompiledPicture& art) { return art.file == file; });
  return found == std::end(kCompiledArtwork) ? QImage() : Decoded(*found);
}

}  // namespace qt
