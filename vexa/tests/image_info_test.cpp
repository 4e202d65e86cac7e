#include "vexa/src/core/image_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vexa/src/core/color_space.h"

namespace vexa {
namespace {

TEST(ImageInfoTest, MakeValidatesSizesAndRowBytes) {
  struct Case {
    int width;
    int height;
    size_t rowBytes;
    bool valid;
    size_t expectedRowBytes;
  };
  const Case cases[] = {
      {536870911, 1, 0, true, 536870911ull * 4},
      {1, 536870911, 0, true, 4},
      {536870912, 1, 0, false, 0},
      {0, 5, 0, false, 0},
      {-1, 5, 0, false, 0},
      {100, 10, 0, true, 400},
      {100, 10, 399, false, 0},
      {100, 10, 512, true, 512},
  };
  for (const auto& c : cases) {
    auto info = ImageInfo::Make(c.width, c.height, ColorType::RGBA8888, AlphaType::Premultiplied, c.rowBytes);
    EXPECT_EQ(!info.isEmpty(), c.valid) << c.width << "x" << c.height << " rb " << c.rowBytes;
    if (c.valid) {
      EXPECT_EQ(info.rowBytes(), c.expectedRowBytes);
    } else {
      EXPECT_EQ(info.width(), 0);
      EXPECT_EQ(info.colorType(), ColorType::Unknown);
    }
  }
}

TEST(ImageInfoTest, MakeNormalisesAlphaAndRejectsUnknownTypes) {
  auto info565 = ImageInfo::Make(4, 4, ColorType::RGB565, AlphaType::Premultiplied);
  EXPECT_EQ(info565.alphaType(), AlphaType::Opaque);
  EXPECT_EQ(info565.rowBytes(), 8u);

  auto alpha =
      ImageInfo::Make(4, 4, ColorType::Alpha8, AlphaType::Unpremultiplied, 0, ColorSpace::MakeDisplayP3());
  EXPECT_EQ(alpha.alphaType(), AlphaType::Premultiplied);
  EXPECT_EQ(alpha.colorSpace(), nullptr);

  EXPECT_EQ(ImageInfo::Make(7, 1, ColorType::Gray8, AlphaType::Opaque).rowBytes(), 7u);
  EXPECT_TRUE(ImageInfo::Make(4, 4, ColorType::RGBA8888, AlphaType::Unknown).isEmpty());
  EXPECT_TRUE(ImageInfo::Make(4, 4, ColorType::Unknown, AlphaType::Opaque).isEmpty());
  // A colour type without a pixel size is rejected even with explicit row bytes.
  EXPECT_TRUE(ImageInfo::Make(4, 4, static_cast<ColorType>(8), AlphaType::Opaque).isEmpty());
  EXPECT_TRUE(ImageInfo::Make(4, 4, static_cast<ColorType>(8), AlphaType::Opaque, 64).isEmpty());
  EXPECT_TRUE(ImageInfo::Make(4, 4, ColorType::RGBA8888, static_cast<AlphaType>(9)).isEmpty());
}

TEST(ImageInfoTest, BytesPerPixelTable) {
  const int expected[] = {0, 1, 4, 4, 2, 1, 8, 4, 0, 0};
  for (int t = 0; t < 10; ++t) {
    EXPECT_EQ(ImageInfo::GetBytesPerPixel(static_cast<ColorType>(t)), expected[t]) << t;
  }
  EXPECT_FALSE(ImageInfo::IsValidSize(0, 5));
  EXPECT_FALSE(ImageInfo::IsValidSize(536870912, 1));
  EXPECT_TRUE(ImageInfo::IsValidSize(536870911, 536870911));
}

TEST(ImageInfoTest, IntersectAndOffset) {
  auto info = ImageInfo::Make(100, 100, ColorType::RGBA8888, AlphaType::Premultiplied);
  auto sub = info.makeIntersect(-10, -10, 20, 20);
  EXPECT_EQ(sub.width(), 10);
  EXPECT_EQ(sub.height(), 10);
  EXPECT_EQ(sub.rowBytes(), 400u);
  EXPECT_TRUE(info.makeIntersect(200, 0, 5, 5).isEmpty());
  std::vector<uint8_t> pixels(info.byteSize());
  EXPECT_EQ(info.computeOffset(pixels.data(), -3, 1000), pixels.data() + 99 * 400);
  EXPECT_EQ(info.computeOffset(static_cast<void*>(nullptr), 1, 1), nullptr);
}

TEST(ImageInfoTest, NumericRoutines) {
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
  EXPECT_EQ(HalfToFloat(0x0001), 0.0f);
  EXPECT_FALSE(std::signbit(HalfToFloat(0x0001)));
  const std::pair<uint32_t, uint32_t> powers[] = {
      {0, 1}, {1, 1}, {2, 2}, {5, 8}, {2147483648u, 2147483648u}, {2147483649u, 1}};
  for (auto [n, p] : powers) {
    EXPECT_EQ(NextPowerOfTwo(n), p) << n;
  }
}

TEST(CopyPixelsTest, ByteCopyFlipAndPadding) {
  auto src = ImageInfo::Make(2, 3, ColorType::RGBA8888, AlphaType::Premultiplied, 12);
  auto dst = ImageInfo::Make(2, 3, ColorType::RGBA8888, AlphaType::Premultiplied);
  std::vector<uint8_t> in(36);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> out(24, 0xEE);
  CopyPixels(src, in.data(), dst, out.data(), false);
  EXPECT_EQ(std::memcmp(out.data(), in.data(), 8), 0);
  EXPECT_EQ(std::memcmp(out.data() + 8, in.data() + 12, 8), 0);

  CopyPixels(src, in.data(), dst, out.data(), true);
  EXPECT_EQ(std::memcmp(out.data(), in.data() + 24, 8), 0);
  EXPECT_EQ(std::memcmp(out.data() + 16, in.data(), 8), 0);

  // Padding of the destination rows is left untouched.
  auto padded = ImageInfo::Make(2, 3, ColorType::RGBA8888, AlphaType::Premultiplied, 12);
  std::vector<uint8_t> paddedOut(36, 0xEE);
  CopyPixels(dst, out.data(), padded, paddedOut.data(), false);
  EXPECT_EQ(paddedOut[8], 0xEE);
  EXPECT_EQ(paddedOut[11], 0xEE);
}

TEST(CopyPixelsTest, ConvertsLayoutAlphaAndColourSpace) {
  auto rgba = ImageInfo::Make(1, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied);
  auto bgra = ImageInfo::Make(1, 1, ColorType::BGRA8888, AlphaType::Unpremultiplied);
  const uint8_t px[4] = {10, 20, 30, 255};
  uint8_t out[4];
  CopyPixels(rgba, px, bgra, out);
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[2], 10);

  // A null destination colour space keeps the source's colours.
  auto p3 = rgba.makeColorSpace(ColorSpace::MakeDisplayP3());
  CopyPixels(p3, px, rgba, out);
  EXPECT_EQ(std::memcmp(out, px, 4), 0);

  // sRGB red is inside Display P3, so its red channel drops and green rises.
  const uint8_t red[4] = {255, 0, 0, 255};
  CopyPixels(rgba, red, p3, out);
  EXPECT_LT(out[0], 240);
  EXPECT_GT(out[1], 20);

  // In-place flip with a conversion still gives each row once.
  auto src2 = ImageInfo::Make(1, 2, ColorType::RGBA8888, AlphaType::Unpremultiplied);
  auto dst2 = ImageInfo::Make(1, 2, ColorType::BGRA8888, AlphaType::Unpremultiplied);
  uint8_t rows[8] = {1, 2, 3, 255, 4, 5, 6, 255};
  CopyPixels(src2, rows, dst2, rows, true);
  const uint8_t expected[8] = {6, 5, 4, 255, 3, 2, 1, 255};
  EXPECT_EQ(std::memcmp(rows, expected, 8), 0);
}

TEST(CopyPixelsTest, ConvertColorSpaceInPlace) {
  uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  uint8_t original[8];
  std::memcpy(original, pixels, 8);
  // Nothing for a null destination or an equal space (null source = sRGB).
  ConvertColorSpaceInPlace(2, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied, 0, nullptr, nullptr,
                           pixels);
  ConvertColorSpaceInPlace(2, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied, 0, nullptr,
                           ColorSpace::MakeSRGB(), pixels);
  EXPECT_EQ(std::memcmp(pixels, original, 8), 0);
  ConvertColorSpaceInPlace(2, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied, 0, nullptr,
                           ColorSpace::MakeDisplayP3(), pixels);
  EXPECT_LT(pixels[0], 240);
  EXPECT_EQ(pixels[3], 255);
  ConvertColorSpaceInPlace(2, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied, 0,
                           ColorSpace::MakeDisplayP3(), nullptr, pixels);
  ConvertColorSpaceInPlace(2, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied, 0,
                           ColorSpace::MakeDisplayP3(), ColorSpace::MakeSRGB(), pixels);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(pixels[i], original[i], 1) << i;
  }
}

}  // namespace
}  // namespace vexa
