// The window's GIF decoded to its palette indices, and scaled to whole pixels of its own colours:
// the key colour must stay exact at any scale, which a filtering decoder or scaler cannot promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::win32 {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // row by row from the top, width x height
  std::uint32_t colours[256] = {};    // 0x00RRGGBB for each index
  int transparent = -1;               // the transparent index; -1 when there is none
};

// The first image of a GIF87a or GIF89a file on its logical screen; places the image leaves
// uncovered are transparent (or the background index without transparency). False, with `image`
// unspecified, for a damaged or unsupported file.
bool DecodeGif(const std::uint8_t* data, std::size_t size, IndexedImage& image);

// The image at width x height into `out` (width x height pixels of 0x00RRGGBB, row by row from the
// top): each pixel takes the colour of the source pixel under its centre (nearest neighbour, no
// blending), and transparent pixels take `background` exactly.
void ScaleNearest(const IndexedImage& image, int width, int height, std::uint32_t background,
                  std::uint32_t* out);

}  // namespace platform::win32
