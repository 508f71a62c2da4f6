// The GIF reader against files written here by a plain LZW encoder (sizes, colour counts,
// interlacing, a full code table with and without a clear, frames off the screen's origin,
// damaged files, the program's own picture with random damage), and the nearest-neighbour scaler.
#include "win32/gif.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using win32::DecodeGif;
using win32::IndexedImage;
using win32::ScaleNearest;
using Bytes = std::vector<std::uint8_t>;

class BitWriter {
 public:
  void Put(int code, int size) {
    bits_ |= static_cast<std::uint32_t>(code) << held_;
    held_ += size;
    while (held_ >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      held_ -= 8;
    }
  }
  Bytes Finish() {
    if (held_ > 0) out.push_back(static_cast<std::uint8_t>(bits_));
    return out;
  }
  Bytes out;

 private:
  std::uint32_t bits_ = 0;
  int held_ = 0;
};

// The GIF flavour of LZW: code widths follow the table the decoder builds, one entry behind the
// encoder's. A full table is cleared, or (deferred clear) kept as it is while codes go on.
Bytes EncodeLzw(const Bytes& pixels, int minCodeSize, bool clearWhenFull) {
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  BitWriter w;
  std::map<std::pair<int, int>, int> table;
  int next = end + 1;
  int size = minCodeSize + 1;
  int decoderNext = end + 1;
  bool firstCode = true;
  auto reset = [&] {
    table.clear();
    next = decoderNext = end + 1;
    size = minCodeSize + 1;
    firstCode = true;
  };
  auto emit = [&](int code) {
    w.Put(code, size);
    if (!firstCode && decoderNext < 4096 && ++decoderNext == (1 << size) && size < 12) ++size;
    firstCode = false;
  };
  w.Put(clear, size);
  int current = -1;
  for (std::uint8_t p : pixels) {
    if (current < 0) {
      current = p;
      continue;
    }
    auto found = table.find({current, p});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    emit(current);
    if (next < 4096) {
      table[{current, p}] = next++;
    } else if (clearWhenFull) {
      w.Put(clear, size);
      reset();
    }
    current = p;
  }
  if (current >= 0) emit(current);
  w.Put(end, size);
  return w.Finish();
}

struct Frame {
  Frame(int l, int t, int w, int h, bool i = false)
      : left(l), top(t), width(w), height(h), interlaced(i) {}
  int left, top, width, height;
  bool interlaced;
  Bytes pixels;                             // row by row, in natural order
  std::vector<std::uint32_t> localColours;  // none: the global table
};

struct File {
  int width = 0, height = 0;
  std::vector<std::uint32_t> colours;  // a power of two entries, 2..256
  int background = 0;
  int transparent = -1;
  int minCodeSize = 8;
  bool clearWhenFull = true;
};

void PutWord(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

int TableFlags(std::size_t entries) {
  int bits = 0;
  while ((2u << bits) < entries) ++bits;
  return 0x80 | bits;
}

void PutTable(Bytes& b, const std::vector<std::uint32_t>& colours) {
  for (std::uint32_t c : colours) {
    b.push_back(static_cast<std::uint8_t>(c >> 16));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    b.push_back(static_cast<std::uint8_t>(c));
  }
}

Bytes WriteGif(const File& f, const Frame& frame) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  PutWord(b, f.width);
  PutWord(b, f.height);
  b.push_back(static_cast<std::uint8_t>(f.colours.empty() ? 0 : TableFlags(f.colours.size())));
  b.push_back(static_cast<std::uint8_t>(f.background));
  b.push_back(0);
  PutTable(b, f.colours);
  // A comment first: extensions the reader does not know are skipped.
  for (int v : {0x21, 0xFE, 3, int{'h'}, int{'i'}, int{'!'}, 0})
    b.push_back(static_cast<std::uint8_t>(v));
  if (f.transparent >= 0) {
    for (int v : {0x21, 0xF9, 4, 1, 0, 0, f.transparent, 0})
      b.push_back(static_cast<std::uint8_t>(v));
  }
  b.push_back(0x2C);
  PutWord(b, frame.left);
  PutWord(b, frame.top);
  PutWord(b, frame.width);
  PutWord(b, frame.height);
  int flags = frame.interlaced ? 0x40 : 0;
  if (!frame.localColours.empty()) flags |= TableFlags(frame.localColours.size());
  b.push_back(static_cast<std::uint8_t>(flags));
  PutTable(b, frame.localColours);

  Bytes stored;  // the rows in the order the file keeps them
  const std::size_t w = static_cast<std::size_t>(frame.width);
  if (frame.interlaced) {
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = start; y < frame.height; y += step) {
        auto row =
            frame.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * w);
        stored.insert(stored.end(), row, row + static_cast<std::ptrdiff_t>(w));
      }
    }
  } else {
    stored = frame.pixels;
  }
  b.push_back(static_cast<std::uint8_t>(f.minCodeSize));
  const Bytes data = EncodeLzw(stored, f.minCodeSize, f.clearWhenFull);
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - i);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
             data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

std::vector<std::uint32_t> Palette(int entries) {
  std::vector<std::uint32_t> colours;
  for (int i = 0; i < entries; ++i)
    colours.push_back((0x010203u * static_cast<std::uint32_t>(i) ^ 0x804020u) & 0xFFFFFFu);
  return colours;
}

bool Decode(const Bytes& file, IndexedImage& image) {
  return DecodeGif(file.data(), file.size(), image);
}

TEST(Gif, WhatIsWrittenIsRead) {
  enum class Pattern { Noise, Runs, Stripes };
  struct Case {
    int width, height, colours;
    bool interlaced;
    bool clearWhenFull;
    Pattern pattern;
  } cases[] = {
      {1, 1, 2, false, true, Pattern::Noise},        {2, 2, 4, false, true, Pattern::Runs},
      {7, 5, 16, true, true, Pattern::Noise},         // fewer rows than the first pass's step
      {3, 12, 2, true, true, Pattern::Stripes},       //
      {381, 307, 256, false, true, Pattern::Noise},   // the table fills and is cleared many times
      {381, 307, 256, true, true, Pattern::Runs},     // long strings: wide codes
      {300, 200, 256, false, false, Pattern::Noise},  // a full table kept: codes stay 12 bits wide
      {200, 100, 4, false, false, Pattern::Runs},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " in " << c.colours << " colours, interlaced "
                 << c.interlaced << ", clear " << c.clearWhenFull << ", pattern "
                 << static_cast<int>(c.pattern));
    File f{c.width, c.height, Palette(c.colours)};
    f.minCodeSize = c.colours <= 4 ? 2 : (c.colours <= 16 ? 4 : 8);
    f.clearWhenFull = c.clearWhenFull;
    Frame frame(0, 0, c.width, c.height, c.interlaced);
    std::uniform_int_distribution<int> colour(0, c.colours - 1);
    std::uniform_int_distribution<int> run(1, 40);
    for (int left = 0, value = 0;
         frame.pixels.size() < static_cast<std::size_t>(c.width * c.height);) {
      switch (c.pattern) {
        case Pattern::Noise:
          frame.pixels.push_back(static_cast<std::uint8_t>(colour(rng)));
          break;
        case Pattern::Runs:
          if (left-- == 0) {
            left = run(rng);
            value = colour(rng);
          }
          frame.pixels.push_back(static_cast<std::uint8_t>(value));
          break;
        case Pattern::Stripes:
          frame.pixels.push_back(static_cast<std::uint8_t>(frame.pixels.size() /
                                                           static_cast<std::size_t>(c.width) % 2));
          break;
      }
    }
    IndexedImage image;
    ASSERT_TRUE(Decode(WriteGif(f, frame), image));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.transparent, -1);
    EXPECT_EQ(image.indices, frame.pixels);
    for (int i = 0; i < c.colours; ++i)
      EXPECT_EQ(image.colours[i], f.colours[static_cast<std::size_t>(i)]);
  }
}

TEST(Gif, AFrameOffTheOriginLeavesTheRestUncovered) {
  // A 2 x 1 frame at (1, 1) on a 4 x 3 screen, the rest transparent, or the background without
  // transparency; a local colour table stands for the global one.
  const Bytes framePixels = {2, 3};
  struct Case {
    int transparent;
    std::uint8_t uncovered;
  } cases[] = {{1, 1}, {-1, 0}};
  for (const Case& c : cases) {
    File f{4, 3, Palette(4)};
    f.minCodeSize = 2;
    f.background = 0;
    f.transparent = c.transparent;
    Frame frame(1, 1, 2, 1);
    frame.pixels = framePixels;
    frame.localColours = {0x111111, 0x222222, 0x333333, 0x444444};
    IndexedImage image;
    ASSERT_TRUE(Decode(WriteGif(f, frame), image)) << c.transparent;
    const std::uint8_t u = c.uncovered;
    EXPECT_EQ(image.indices, (Bytes{u, u, u, u, u, 2, 3, u, u, u, u, u})) << c.transparent;
    EXPECT_EQ(image.transparent, c.transparent);
    EXPECT_EQ(image.colours[3], 0x444444u);
  }
}

TEST(Gif, DamagedFilesAreRefused) {
  File f{5, 4, Palette(16)};
  f.minCodeSize = 4;
  f.transparent = 3;
  Frame frame(0, 0, 5, 4);
  for (int i = 0; i < 20; ++i) frame.pixels.push_back(static_cast<std::uint8_t>(i % 16));
  const Bytes good = WriteGif(f, frame);
  IndexedImage image;
  ASSERT_TRUE(Decode(good, image));

  // Cut anywhere: refused, or (with only what follows the last pixel lost) the same pixels.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    if (Decode(part, image)) {
      EXPECT_EQ(image.indices, frame.pixels) << "cut at " << cut;
    }
  }
  EXPECT_FALSE(Decode(Bytes(good.begin(), good.end() - 6), image));  // in the middle of the data
  Bytes wrong = good;
  wrong[3] = '9';  // "GIF9..."
  EXPECT_FALSE(Decode(wrong, image));
  Bytes noImage(good.begin(), good.begin() + 13 + 16 * 3);
  noImage.push_back(0x3B);
  EXPECT_FALSE(Decode(noImage, image));
  File empty = f;
  Frame none(0, 0, 0, 0);
  EXPECT_FALSE(Decode(WriteGif(empty, none), image));  // a frame without pixels
}

TEST(Gif, PicturesBeyondTheBoundAreRefused) {
  // 29 bytes whose screen and frame claim 65535 x 65535: 4 GiB of indices, were it believed.
  const Bytes huge = {'G',  'I',  'F', '8',  '9', 'a',  0xFF, 0xFF, 0xFF, 0xFF,
                      0,    0,    0,   0x2C, 0,   0,    0,    0,    0xFF, 0xFF,
                      0xFF, 0xFF, 0,   2,    2,   0x44, 0x01, 0,    0x3B};
  IndexedImage image;
  EXPECT_FALSE(Decode(huge, image));

  const int most = win32::kMaxPictureSide;
  struct Case {
    int width, height;
    bool allowed;
  } cases[] = {{most, 1, true}, {1, most, true}, {most + 1, 1, false}, {1, most + 1, false}};
  for (const Case& c : cases) {
    File f{c.width, c.height, Palette(2)};
    f.minCodeSize = 2;
    Frame frame(0, 0, c.width, c.height);
    frame.pixels.assign(static_cast<std::size_t>(c.width * c.height), 1);
    EXPECT_EQ(Decode(WriteGif(f, frame), image), c.allowed) << c.width << "x" << c.height;
  }
}

TEST(Gif, ACodeNotYetInTheTableIsRefused) {
  // Clear (16), then 5 bits: pixel 1, then code 20 while the next free code is 18.
  BitWriter w;
  w.Put(16, 5);
  w.Put(1, 5);
  w.Put(20, 5);
  w.Put(17, 5);
  const Bytes data = w.Finish();
  Bytes file = {'G', 'I', 'F', '8', '7', 'a', 4, 0, 1, 0, 0x83, 0, 0};
  file.resize(file.size() + 16 * 3);
  for (int v : {0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0, 4}) file.push_back(static_cast<std::uint8_t>(v));
  file.push_back(static_cast<std::uint8_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(0);
  file.push_back(0x3B);
  IndexedImage image;
  EXPECT_FALSE(Decode(file, image));
}

TEST(Gif, ScalingTakesWholeSourcePixels) {
  IndexedImage image;
  image.width = 3;
  image.height = 2;
  image.indices = {0, 1, 2, 2, 1, 0};
  image.colours[0] = 0x000001;
  image.colours[1] = 0x000002;
  image.colours[2] = 0x000003;
  image.transparent = 1;
  const std::uint32_t key = 0x00FFFF;
  struct Case {
    int width, height;
    std::vector<std::uint32_t> pixels;
  } cases[] = {
      {3, 2, {1, key, 3, 3, key, 1}},
      {6, 2, {1, 1, key, key, 3, 3, 3, 3, key, key, 1, 1}},
      {3, 4, {1, key, 3, 1, key, 3, 3, key, 1, 3, key, 1}},
      {2, 1, {3, 1}},  // the centres fall on columns 0 and 2 and on the edge of the rows: row 1
      {5, 3, {1, 1, key, 3, 3, 3, 3, key, 1, 1, 3, 3, key, 1, 1}},  // 1.67 x 1.5
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(c.width * c.height), 0xDEAD);
    ScaleNearest(image, c.width, c.height, key, out.data());
    EXPECT_EQ(out, c.pixels) << c.width << "x" << c.height;
  }
  // Sizes that are not allowed, or an image short of its indices, are not scaled at all.
  const int most = win32::kMaxPictureSide;
  IndexedImage missingOne = image;
  missingOne.indices.pop_back();
  struct Refused {
    const IndexedImage& image;
    int width, height;
  } refused[] = {{image, most + 1, 1}, {image, 1, most + 1}, {image, 0, 1}, {missingOne, 3, 2}};
  for (const Refused& c : refused) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(most + 1), 0xDEAD);
    ScaleNearest(c.image, c.width, c.height, key, out.data());
    EXPECT_EQ(out, std::vector<std::uint32_t>(out.size(), 0xDEAD)) << c.width << "x" << c.height;
  }
}

}  // namespace

namespace {

// The program's own picture, as its resource holds it (test_resources.rc).
Bytes ThePicture() {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(10));
  if (!found) return {};
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(self, found)));
  return Bytes(data, data + SizeofResource(self, found));
}

}  // namespace

TEST(Gif, MutatedPicturesAreReadOrRefusedNeverOverrun) {
  const Bytes picture = ThePicture();
  IndexedImage image;
  ASSERT_TRUE(Decode(picture, image));
  std::mt19937 random(20261219);  // seeded: a failure shows again on the next run
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes file = picture;
    // A few bytes anywhere changed (the header, the colour table and the codes alike), sometimes
    // with the file cut short as well.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      file[random() % file.size()] = static_cast<std::uint8_t>(random());
    }
    if (round % 5 == 0) file.resize(random() % file.size());
    if (!Decode(file, image)) continue;
    ++accepted;
    ASSERT_TRUE(win32::PictureSizeAllowed(image.width, image.height)) << round;
    ASSERT_EQ(image.indices.size(),
              static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        << round;
    ASSERT_LT(image.transparent, 256) << round;
  }
  // Most changes land in the codes, whose damage need not show: some files must still be read.
  EXPECT_GT(accepted, 0);
}
