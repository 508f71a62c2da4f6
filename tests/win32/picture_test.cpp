// The window's own picture at the scales of the usual system DPIs: the twips' size, and nothing
// but the artwork's own colours and the exact key colour, so no fringe can show round the cut-out.
#include "win32/picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

#include "win32/gif.h"

namespace {

using win32::IndexedImage;
using win32::Picture;

constexpr int kPictureResource = 100;  // tests/win32/test_resources.rc
// A COLORREF keeps red in its low byte, so this value is 0x00FFFF00, while the bitmap's pixels
// read as 0x00RRGGBB: the same cyan is compared as 0x00FFFF below.
constexpr COLORREF kKey = RGB(0, 255, 255);

// Takes 0x00RRGGBB. The exact key 0x00FFFF passes: red 0 is under 0x50, green and blue 0xFF are
// over 0xB0.
bool NearCyan(std::uint32_t rgb) {
  return (rgb >> 16 & 0xFF) < 0x50 && (rgb >> 8 & 0xFF) > 0xB0 && (rgb & 0xFF) > 0xB0;
}

TEST(Picture, ScalesAsOneWithTheWindowInItsOwnColours) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  // One load at 96 DPI serves every case below; only the size passed to Compose changes.
  Picture picture;
  ASSERT_TRUE(picture.Load(self, kPictureResource, 96));
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(kPictureResource), MAKEINTRESOURCEW(10));
  ASSERT_TRUE(found);
  IndexedImage gif;
  ASSERT_TRUE(
      win32::DecodeGif(static_cast<const std::uint8_t*>(LockResource(LoadResource(self, found))),
                       SizeofResource(self, found), gif));
  ASSERT_GE(gif.transparent, 0);
  std::set<std::uint32_t> artwork;
  std::size_t keyAt96 = 0;
  for (std::uint8_t index : gif.indices) {
    if (index == gif.transparent) {
      ++keyAt96;
    } else {
      artwork.insert(gif.colours[index]);
    }
  }
  // With no transparent pixel the expected key count would be 0 at every scale, and the cut-out
  // would go untested.
  ASSERT_GT(keyAt96, 0u);
  for (std::uint32_t c : artwork) EXPECT_FALSE(NearCyan(c)) << std::hex << c;

  struct Case {
    int dpi;
    // 381 x 307 times dpi / 96, rounded to nearest with halves up: at 144 DPI, 571.5 x 460.5 gives
    // 572 x 461.
    SIZE size;
  } cases[] = {{96, {381, 307}}, {120, {476, 384}}, {144, {572, 461}}, {192, {762, 614}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " DPI");
    const SIZE size = picture.SizeAt(c.dpi);
    EXPECT_EQ(size.cx, c.size.cx);
    EXPECT_EQ(size.cy, c.size.cy);
    HBITMAP bitmap = picture.Compose(kKey, size);
    ASSERT_TRUE(bitmap);
    DIBSECTION dib{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for another bitmap it returns
    // the smaller BITMAP size, and bmBits would be no use.
    ASSERT_EQ(GetObjectW(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
    ASSERT_EQ(dib.dsBm.bmWidth, size.cx);
    ASSERT_EQ(dib.dsBm.bmHeight, size.cy);
    const auto* pixels = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
    std::size_t key = 0, foreign = 0;
    // Rows of 32-bit pixels need no padding, so the picture is walked as one run. The whole value
    // is compared, so a non-zero top byte counts as foreign too.
    for (LONG i = 0; i < size.cx * size.cy; ++i) {
      if (pixels[i] == 0x00FFFF) {
        ++key;
      } else if (!artwork.count(pixels[i])) {
        ++foreign;
      }
    }
    EXPECT_EQ(foreign, 0u) << "pixels blended from the artwork and the key";
    // Each source pixel becomes a block of about (dpi / 96)^2: the cut-out scales with the rest.
    const double expected = static_cast<double>(keyAt96) * size.cx * size.cy / (381.0 * 307.0);
    // At 192 DPI the factor is exactly 4. At 120 DPI some columns and rows are doubled and others
    // not, hence the 2% margin.
    EXPECT_NEAR(static_cast<double>(key), expected, expected * 0.02);
    DeleteObject(bitmap);
  }
}

TEST(Picture, RefusedWhereItsScaledSizeIsBeyondTheBound) {
  // 381 x 307 at 96 DPI: ten times that is within 4096 pixels a side, eleven times is not.
  struct Case {
    int dpi;
    bool loaded;
  } cases[] = {{960, true}, {1056, false}, {0, false}, {-96, false}, {INT_MAX, false}};
  // A refused Load must also leave Compose with nothing to draw, whatever SizeAt returns for that
  // DPI.
  for (const Case& c : cases) {
    Picture picture;
    EXPECT_EQ(picture.Load(GetModuleHandleW(nullptr), kPictureResource, c.dpi), c.loaded) << c.dpi;
    HBITMAP bitmap = picture.Compose(kKey, picture.SizeAt(c.dpi));
    EXPECT_EQ(bitmap != nullptr, c.loaded) << c.dpi;
    if (bitmap) DeleteObject(bitmap);
  }
  Picture picture;
  ASSERT_TRUE(picture.Load(GetModuleHandleW(nullptr), kPictureResource, 96));
  const int most = win32::kMaxPictureSide;
  // The picture is loaded here, so the null must come from Compose's own check of the size.
  for (SIZE size : {SIZE{most + 1, 1}, SIZE{1, most + 1}, SIZE{65535, 65535}})
    EXPECT_EQ(picture.Compose(kKey, size), nullptr) << size.cx << "x" << size.cy;
}

TEST(Picture, NothingToDrawWithoutAPicture) {
  Picture picture;
  EXPECT_FALSE(picture.Load(GetModuleHandleW(nullptr), 999, 96));
  EXPECT_EQ(picture.Compose(kKey, SIZE{10, 10}), nullptr);
}

}  // namespace
