// The window's GIF decoded to its palette indices, and scaled to whole pixels of its own colours:
// the key colour must stay exact at any scale, which a filtering decoder or scaler cannot promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win32 {

// The largest side, in pixels, of a picture that is decoded or drawn: ample for the window's own
// (381 x 307 at 96 DPI, 762 x 614 at 192), and small enough that its memory (16 MiB of indices,
// 64 MiB once scaled) is no danger, whatever size a damaged file claims.
inline constexpr int kMaxPictureSide = 4096;

// Whether a picture of width x height may be decoded or drawn.
inline constexpr bool PictureSizeAllowed(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // row by row from the top, width x height
  std::uint32_t colours[256] = {};    // 0x00RRGGBB for each index
  int transparent = -1;               // the transparent index; -1 when there is none
};

// The first image of a GIF87a or GIF89a file on its logical screen; places the image leaves
// uncovered are transparent (or the background index without transparency). False, with `image`
// unspecified, for a damaged or unsupported file, or one whose screen PictureSizeAllowed refuses.
bool DecodeGif(const std::uint8_t* data, std::size_t size, IndexedImage& image);

// The image at width x height into `out` (width x height pixels of 0x00RRGGBB, row by row from the
// top): each pixel takes the colour of the source pixel under its centre (nearest neighbour, no
// blending), and transparent pixels take `background` exactly. Nothing is written unless both
// sizes are allowed and the image holds width x height indices.
void ScaleNearest(const IndexedImage& image, int width, int height, std::uint32_t background,
                  std::uint32_t* out);

}  // namespace win32
