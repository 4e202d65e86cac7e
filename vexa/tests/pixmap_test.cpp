#include "vexa/src/core/pixmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "vexa/src/core/color_space.h"

namespace vexa {
namespace {

TEST(PixmapTest, EmptyForNullAddressOrEmptyInfo) {
  const auto info =
      ImageInfo::Make(4, 4, ColorType::RGBA8888, AlphaType::Premultiplied, 0, ColorSpace::MakeDisplayP3());
  Pixmap nullAddress(info, static_cast<const void*>(nullptr));
  EXPECT_TRUE(nullAddress.isEmpty());
  EXPECT_EQ(nullAddress.width(), 0);
  EXPECT_EQ(nullAddress.colorSpace(), nullptr);
  EXPECT_EQ(nullAddress.writablePixels(), nullptr);
  uint8_t byte = 0;
  Pixmap emptyInfo(ImageInfo(), &byte);
  EXPECT_TRUE(emptyInfo.isEmpty());
  EXPECT_EQ(emptyInfo.pixels(), nullptr);
}

TEST(PixmapTest, ReadOnlyAndWritableViews) {
  std::vector<uint8_t> pixels(16);
  const auto info = ImageInfo::Make(2, 2, ColorType::RGBA8888, AlphaType::Premultiplied);
  Pixmap readOnly(info, static_cast<const void*>(pixels.data()));
  EXPECT_EQ(readOnly.writablePixels(), nullptr);
  EXPECT_FALSE(readOnly.writePixels(info, pixels.data()));
  Pixmap writable(info, pixels.data());
  EXPECT_EQ(writable.writablePixels(), writable.pixels());
}

// A source offset of (-5, 0) places the pixmap's first column at the destination's sixth.
TEST(PixmapTest, ReadAndWriteWithOffsets) {
  const auto srcInfo = ImageInfo::Make(4, 1, ColorType::Gray8, AlphaType::Opaque);
  const uint8_t src[4] = {1, 2, 3, 4};
  Pixmap pixmap(srcInfo, static_cast<const void*>(src));
  const auto dstInfo = ImageInfo::Make(8, 1, ColorType::Gray8, AlphaType::Opaque);
  uint8_t dst[8] = {};
  ASSERT_TRUE(pixmap.readPixels(dstInfo, dst, -5, 0));
  EXPECT_EQ((std::vector<uint8_t>(dst, dst + 8)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
  EXPECT_FALSE(pixmap.readPixels(dstInfo, dst, 10, 0));
  EXPECT_FALSE(pixmap.readPixels(dstInfo, nullptr));

  uint8_t target[4] = {};
  Pixmap writable(srcInfo, target);
  const uint8_t patch[2] = {9, 8};
  ASSERT_TRUE(writable.writePixels(ImageInfo::Make(2, 1, ColorType::Gray8, AlphaType::Opaque), patch, 3, 0));
  EXPECT_EQ(target[3], 9);
  EXPECT_EQ(target[2], 0);
}

TEST(PixmapTest, GetColor) {
  const uint8_t rgba[4] = {255, 0, 51, 255};
  Pixmap pixmap(ImageInfo::Make(1, 1, ColorType::RGBA8888, AlphaType::Unpremultiplied),
                static_cast<const void*>(rgba));
  const Color color = pixmap.getColor(0, 0);
  EXPECT_NEAR(color.red, 1.0f, 1e-3);
  EXPECT_NEAR(color.green, 0.0f, 1e-3);
  EXPECT_NEAR(color.blue, 0.2f, 1e-3);
  EXPECT_NEAR(color.alpha, 1.0f, 1e-3);
  EXPECT_EQ(pixmap.getColor(1, 0), Color::Transparent());
  EXPECT_EQ(Pixmap().getColor(0, 0), Color::Transparent());
}

}  // namespace
}  // namespace vexa
