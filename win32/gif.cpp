// A small GIF reader (header, colour tables, the transparency of the graphic control extension,
// the first image with its LZW data, interlaced or not) and the nearest-neighbour scaler. Kept
// free of templates that would grow the program file.
#include "win32/gif.h"

namespace win32 {
namespace {

constexpr int kMaxCodes = 4096;  // LZW codes are at most 12 bits wide

// The file's bytes, failing (not throwing) past its end; image data is read through its
// sub-blocks as one stream.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool ok = true;
  std::size_t blockLeft = 0;  // bytes left in the current data sub-block
  bool blocksEnded = false;

  int Byte() {
    if (pos >= size) {
      ok = false;
      return 0;
    }
    return data[pos++];
  }
  int Word() {
    const int low = Byte();
    return low | (Byte() << 8);
  }
  void Skip(std::size_t n) {
    if (size - pos < n) ok = false;
    pos = size - pos < n ? size : pos + n;
  }
  void SkipSubBlocks() {
    for (int n = Byte(); ok && n > 0; n = Byte()) Skip(static_cast<std::size_t>(n));
  }
  // The next byte of a sub-block sequence; -1 at its terminating empty block.
  int StreamByte() {
    while (blockLeft == 0) {
      if (blocksEnded) return -1;
      blockLeft = static_cast<std::size_t>(Byte());
      if (!ok || blockLeft == 0) {
        blocksEnded = true;
        return -1;
      }
    }
    --blockLeft;
    const int byte = Byte();
    return ok ? byte : -1;
  }
  void ColourTable(int flags, std::uint32_t* colours) {
    for (int i = 0, n = 2 << (flags & 7); i < n; ++i) {
      const std::uint32_t r = static_cast<std::uint32_t>(Byte());
      const std::uint32_t g = static_cast<std::uint32_t>(Byte());
      colours[i] = r << 16 | g << 8 | static_cast<std::uint32_t>(Byte());
    }
  }
};

// Where the decoded pixels go: the frame's rectangle on the logical screen, row by row or in the
// four passes of interlacing.
struct Placer {
  IndexedImage& image;
  int left, top, width, height;
  bool interlaced;
  int x = 0, y = 0, pass = 0;
  bool full = false;

  void Put(std::uint8_t index) {
    if (full) return;
    const int sx = left + x, sy = top + y;
    if (sx < image.width && sy < image.height) {
      image.indices[static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                    static_cast<std::size_t>(sx)] = index;
    }
    if (++x < width) return;
    x = 0;
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    y += interlaced ? kStep[pass] : 1;
    while (interlaced && y >= height && pass < 3) y = kStart[++pass];
    full = y >= height;
  }
};

// Decodes the LZW stream into `placer`; false when it is damaged or ends before the frame is full.
bool DecodeLzw(Reader& r, int minCodeSize, Placer& placer) {
  if (minCodeSize < 2 || minCodeSize > 8) return false;
  std::uint16_t prefix[kMaxCodes];
  std::uint8_t suffix[kMaxCodes];
  std::uint8_t stack[kMaxCodes];
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) suffix[i] = static_cast<std::uint8_t>(i);

  int size = minCodeSize + 1;
  int next = end + 1;
  int previous = -1;
  std::uint8_t first = 0;
  std::uint32_t bits = 0;
  int held = 0;
  while (!placer.full) {
    while (held < size) {
      const int byte = r.StreamByte();
      if (byte < 0) return false;
      bits |= static_cast<std::uint32_t>(byte) << held;
      held += 8;
    }
    int code = static_cast<int>(bits & ((1u << size) - 1));
    bits >>= size;
    held -= size;

    if (code == clear) {
      size = minCodeSize + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code == end) break;
    if (previous < 0) {
      if (code >= clear) return false;
      first = suffix[code];
      placer.Put(first);
      previous = code;
      continue;
    }
    const int current = code;
    int depth = 0;
    if (code >= next) {
      if (code > next) return false;
      stack[depth++] = first;  // the code being defined: the previous string and its own start
      code = previous;
    }
    while (code > end) {  // each entry's prefix is an earlier code, so this ends
      stack[depth++] = suffix[code];
      code = prefix[code];
    }
    if (code >= clear) return false;
    first = suffix[code];
    stack[depth++] = first;
    while (depth > 0) placer.Put(stack[--depth]);
    if (next < kMaxCodes) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = first;
      ++next;
      if (next == (1 << size) && size < 12) ++size;
    }
    previous = current;
  }
  return placer.full;
}

}  // namespace

bool DecodeGif(const std::uint8_t* data, std::size_t size, IndexedImage& image) {
  Reader r{data, size};
  const bool gif = r.Byte() == 'G' && r.Byte() == 'I' && r.Byte() == 'F' && r.Byte() == '8';
  const int version = r.Byte();
  if (!gif || (version != '7' && version != '9') || r.Byte() != 'a') return false;

  image.width = r.Word();
  image.height = r.Word();
  const int screenFlags = r.Byte();
  const int backgroundIndex = r.Byte();
  r.Skip(1);  // pixel aspect ratio
  if (screenFlags & 0x80) r.ColourTable(screenFlags, image.colours);
  // Refused before anything is allocated: the header alone could ask for 4 GiB.
  if (!r.ok || !PictureSizeAllowed(image.width, image.height)) return false;

  for (;;) {
    const int block = r.Byte();
    if (!r.ok || block == 0x3B) return false;  // no image in the file
    if (block == 0x21) {
      if (r.Byte() == 0xF9) {
        // Graphic control extension: its flags' lowest bit says whether an index is transparent.
        const int length = r.Byte();
        const int flags = r.Byte();
        r.Skip(2);  // delay
        const int index = r.Byte();
        r.Skip(static_cast<std::size_t>(length > 4 ? length - 4 : 0));
        image.transparent = (flags & 1) ? index : -1;
      }
      r.SkipSubBlocks();
      continue;
    }
    if (block != 0x2C) return false;

    const int left = r.Word();
    const int top = r.Word();
    const int width = r.Word();
    const int height = r.Word();
    const int flags = r.Byte();
    if (flags & 0x80) r.ColourTable(flags, image.colours);
    const int minCodeSize = r.Byte();
    if (!r.ok || width <= 0 || height <= 0) return false;
    const int uncovered = image.transparent >= 0 ? image.transparent : backgroundIndex;
    image.indices.assign(
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
        static_cast<std::uint8_t>(uncovered));
    Placer placer{image, left, top, width, height, (flags & 0x40) != 0};
    return DecodeLzw(r, minCodeSize, placer);
  }
}

void ScaleNearest(const IndexedImage& image, int width, int height, std::uint32_t background,
                  std::uint32_t* out) {
  if (!PictureSizeAllowed(image.width, image.height) || !PictureSizeAllowed(width, height) ||
      image.indices.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    return;
  }
  for (int y = 0; y < height; ++y) {
    const int row = static_cast<int>((2LL * y + 1) * image.height / (2LL * height));
    const std::uint8_t* source = image.indices.data() + static_cast<std::size_t>(row) *
                                                            static_cast<std::size_t>(image.width);
    for (int x = 0; x < width; ++x) {
      const int index = source[(2LL * x + 1) * image.width / (2LL * width)];
      *out++ = index == image.transparent ? background : image.colours[index];
    }
  }
}

}  // namespace win32
