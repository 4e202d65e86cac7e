#include "vexa/src/core/orientation.h"

#include <gtest/gtest.h>

#include <limits>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/scaled_generator.h"
#include "vexa/tests/codec_test_util.h"

namespace vexa {
namespace {

TEST(OrientationTest, MatricesMapCornersUpright) {
  const Matrix m = OrientationToMatrix(Orientation::RightTop, 100, 50);
  EXPECT_EQ(m.mapXY(0, 0), Point::Make(50, 0));
  EXPECT_EQ(m.mapXY(100, 50), Point::Make(0, 100));
  // Every orientation maps the stored image onto the upright rectangle.
  for (int o = 1; o <= 8; ++o) {
    const Matrix matrix = OrientationToMatrix(static_cast<Orientation>(o), 100, 50);
    const bool swaps = OrientationSwapsWidthHeight(static_cast<Orientation>(o));
    EXPECT_EQ(swaps, o > 4);
    const Rect bounds = matrix.mapRect(Rect::MakeWH(100, 50));
    EXPECT_EQ(bounds, swaps ? Rect::MakeWH(50, 100) : Rect::MakeWH(100, 50)) << o;
  }
  EXPECT_TRUE(OrientationToMatrix(static_cast<Orientation>(9), 10, 10).isIdentity());
  EXPECT_TRUE(OrientationToMatrix(static_cast<Orientation>(0), 10, 10).isIdentity());
}

TEST(ScaledGeneratorTest, DecodesAtItsSize) {
  EXPECT_EQ(ScaledGenerator::Make(nullptr, 4, 4), nullptr);
  auto codec = ImageCodec::MakeFrom(testing::codecFixture("rgb24.bmp"));
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(ScaledGenerator::Make(codec, 0, 4), nullptr);
  auto generator = ScaledGenerator::Make(codec, 16, 12);
  ASSERT_NE(generator, nullptr);
  EXPECT_FALSE(generator->isImageCodec());
  auto buffer = generator->onMakeBuffer(false);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->width(), 16);
  // Larger than the codec: the read fails, so no buffer.
  EXPECT_EQ(ScaledGenerator::Make(codec, 64, 48)->onMakeBuffer(false), nullptr);
}

TEST(ScaledGeneratorTest, DecodeScale) {
  EXPECT_EQ(GetDecodeScale(0.3f), 0.5f);
  EXPECT_EQ(GetDecodeScale(0.2f), 0.25f);
  EXPECT_EQ(GetDecodeScale(0.126f), 0.25f);
  EXPECT_EQ(GetDecodeScale(0.5f), 0.5f);
  EXPECT_EQ(GetDecodeScale(0.51f), 1.0f);
  EXPECT_EQ(GetDecodeScale(0.01f), 0.125f);
  EXPECT_EQ(GetDecodeScale(0.125f), 0.125f);
  // Scales that are not numbers or not finite stay in range.
  EXPECT_EQ(GetDecodeScale(std::numeric_limits<float>::quiet_NaN()), 0.125f);
  EXPECT_EQ(GetDecodeScale(std::numeric_limits<float>::infinity()), 1.0f);
  EXPECT_EQ(GetDecodeScale(-std::numeric_limits<float>::infinity()), 0.125f);
}

}  // namespace
}  // namespace vexa
