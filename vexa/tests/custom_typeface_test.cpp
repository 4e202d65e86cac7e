#include "vexa/src/text/custom_typeface.h"

#include <gtest/gtest.h>

#include <vector>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/stream.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/path_rasterizer.h"
#include "vexa/src/text/custom_scaler_context.h"
#include "vexa/src/text/scaler_context.h"

namespace vexa {
namespace {

Path Square(float left, float top, float right, float bottom) {
  Path path;
  path.addRect(Rect::MakeLTRB(left, top, right, bottom));
  return path;
}

// A fixed-size image standing in for a decoded emoji; fills every pixel with `value`.
class SolidCodec : public ImageCodec {
 public:
  SolidCodec(int width, int height) : ImageCodec(width, height, Orientation::TopLeft, nullptr) {}
  bool isAlphaOnly() const override { return false; }
  bool onReadPixels(ColorType, AlphaType, size_t rowBytes, std::shared_ptr<ColorSpace>,
                    void* pixels) const override {
    auto* bytes = static_cast<uint8_t*>(pixels);
    for (int y = 0; y < height(); ++y) {
      std::fill(bytes + y * rowBytes, bytes + y * rowBytes + width() * 4, 0x7F);
    }
    return true;
  }
};

TEST(CustomTypefaceTest, BuilderRules) {
  EXPECT_EQ(PathTypefaceBuilder(0).unitsPerEm(), 1);
  EXPECT_EQ(PathTypefaceBuilder(1).unitsPerEm(), 1);
  EXPECT_EQ(ImageTypefaceBuilder(1000).unitsPerEm(), 1000);

  PathTypefaceBuilder builder(1000);
  EXPECT_EQ(builder.detach(), nullptr);
  EXPECT_EQ(builder.addGlyph(Square(0, -800, 500, 200), 500), 1);
  EXPECT_EQ(builder.addGlyph(Path(), 300), 2);  // an empty path adds nothing to the bounds
  EXPECT_EQ(builder.fontBounds(), Rect::MakeLTRB(0, -800, 500, 200));
  auto first = builder.detach();
  builder.addGlyph(Square(0, 0, 10, 10), 10);
  auto second = builder.detach();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->glyphsCount(), 2);
  EXPECT_EQ(second->glyphsCount(), 3);
  auto* a = static_cast<CustomTypeface*>(first.get());
  auto* b = static_cast<CustomTypeface*>(second.get());
  EXPECT_EQ(a->builderID(), b->builderID());
  EXPECT_NE(a->uniqueID(), b->uniqueID());
  EXPECT_EQ(first->getBounds(), Rect::MakeLTRB(0, -0.8f, 0.5f, 0.2f));
  EXPECT_TRUE(first->isCustom());
  EXPECT_TRUE(first->hasOutlines());
  EXPECT_FALSE(first->hasColor());
  EXPECT_EQ(first->getGlyphID('A'), 0);
  EXPECT_EQ(first->openStream(), nullptr);
  EXPECT_EQ(first->copyTableData(0x68656164), nullptr);
}

TEST(CustomTypefaceTest, FullBuilderRefusesMoreGlyphs) {
  PathTypefaceBuilder builder(1);
  auto provider = std::make_shared<StaticPathProvider>(Square(0, 0, 1, 1));
  uint16_t last = 0;
  for (int i = 0; i < 65535; ++i) {
    last = builder.addGlyph(provider, 1);
  }
  EXPECT_EQ(last, 65535);
  EXPECT_EQ(builder.addGlyph(provider, 1), 0);
  EXPECT_EQ(builder.detach()->glyphsCount(), 65535);
}

TEST(CustomTypefaceTest, PathScalerContextScalesAndEmboldens) {
  PathTypefaceBuilder builder(1000);
  FontMetrics metrics;
  metrics.ascent = -800;
  metrics.descent = 200;
  builder.setMetrics(metrics);
  GlyphID glyph = builder.addGlyph(Square(0, -500, 500, 0), 500);
  GlyphID emptyGlyph = builder.addGlyph(Path(), 100);
  auto typeface = builder.detach();
  auto context = typeface->getScalerContext(24);
  EXPECT_FLOAT_EQ(static_cast<CustomScalerContext*>(context.get())->textScale(), 0.024f);
  EXPECT_FLOAT_EQ(context->getAdvance(glyph, false), 12);
  EXPECT_FLOAT_EQ(context->getAdvance(0, false), 0);
  EXPECT_FLOAT_EQ(context->getAdvance(9, false), 0);
  EXPECT_FLOAT_EQ(context->getFontMetrics().ascent, -800 * 0.024f);
  EXPECT_FLOAT_EQ(context->getFontMetrics().descent, 200 * 0.024f);
  EXPECT_EQ(context->getBounds(glyph, false, false), Rect::MakeLTRB(0, -12, 12, 0));
  // Italic: the top edge moves right by 0.2 * 12.
  EXPECT_EQ(context->getBounds(glyph, false, true), Rect::MakeLTRB(0, -12, 15, 0));

  auto at12 = typeface->getScalerContext(12);
  float outset = 12 * (1.0f / 24 - 3.0f / 27 / 96);
  Rect bold = at12->getBounds(glyph, true, false);
  EXPECT_EQ(bold, Rect::MakeLTRB(std::floor(-outset), std::floor(-6 - outset), std::ceil(6 + outset),
                                 std::ceil(outset)));

  Path path;
  EXPECT_TRUE(context->generatePath(glyph, false, false, &path));
  EXPECT_EQ(path.getBounds(), Rect::MakeLTRB(0, -12, 12, 0));
  Path boldPath;
  EXPECT_TRUE(at12->generatePath(glyph, true, false, &boldPath));
  EXPECT_GT(boldPath.getBounds().width(), 6);
  Path empty;
  EXPECT_TRUE(context->generatePath(emptyGlyph, false, false, &empty));
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_TRUE(context->getBounds(emptyGlyph, false, false).isEmpty());
  EXPECT_FALSE(context->generatePath(0, false, false, &path));
  EXPECT_TRUE(path.isEmpty());
}

TEST(CustomTypefaceTest, PathGlyphPixels) {
  PathTypefaceBuilder builder(100);
  GlyphID glyph = builder.addGlyph(Square(0, -100, 100, 0), 100);
  GlyphID emptyGlyph = builder.addGlyph(Path(), 100);
  auto context = builder.detach()->getScalerContext(10);
  Matrix matrix;
  Rect bounds = context->getImageTransform(glyph, false, nullptr, &matrix);
  EXPECT_EQ(bounds, Rect::MakeLTRB(0, -10, 10, 0));
  EXPECT_EQ(matrix, Matrix::MakeTrans(0, -10));
  Stroke stroke(4);
  EXPECT_EQ(context->getImageTransform(glyph, false, &stroke, nullptr), Rect::MakeLTRB(-2, -12, 12, 2));

  auto alpha = ImageInfo::Make(10, 10, ColorType::Alpha8, AlphaType::Premultiplied, 0, nullptr);
  std::vector<uint8_t> pixels(100, 0);
  ASSERT_TRUE(context->readPixels(glyph, false, nullptr, alpha, pixels.data()));
  for (uint8_t value : pixels) {
    ASSERT_EQ(value, 255);
  }
  auto rgba = ImageInfo::Make(10, 10, ColorType::RGBA8888, AlphaType::Premultiplied, 0, nullptr);
  std::vector<uint8_t> colour(400);
  EXPECT_FALSE(context->readPixels(glyph, false, nullptr, rgba, colour.data()));
  EXPECT_FALSE(context->readPixels(emptyGlyph, false, nullptr, alpha, pixels.data()));

  // Stroked: a ring of width 4 around the square in a 14 x 14 image; the centre stays clear.
  auto ringInfo = ImageInfo::Make(14, 14, ColorType::Alpha8, AlphaType::Premultiplied, 0, nullptr);
  std::vector<uint8_t> ring(14 * 14, 0xAB);
  ASSERT_TRUE(context->readPixels(glyph, false, &stroke, ringInfo, ring.data()));
  EXPECT_EQ(ring[7 * 14 + 7], 0);
  EXPECT_EQ(ring[7 * 14 + 1], 255);
}

TEST(CustomTypefaceTest, ImageGlyphs) {
  ImageTypefaceBuilder builder(1);
  GlyphID glyph = builder.addGlyph(std::make_shared<SolidCodec>(20, 10), Point::Make(2, -10), 24);
  auto typeface = builder.detach();
  EXPECT_TRUE(typeface->hasColor());
  EXPECT_FALSE(typeface->hasOutlines());
  EXPECT_EQ(typeface->getBounds(), Rect::MakeLTRB(2, -10, 22, 0));
  auto context = typeface->getScalerContext(2);
  EXPECT_FLOAT_EQ(context->getAdvance(glyph, false), 48);
  EXPECT_EQ(context->getBounds(glyph, true, false), Rect::MakeLTRB(4, -20, 44, 0));
  EXPECT_FLOAT_EQ(context->getBackingSize(), 1);
  Path path;
  EXPECT_FALSE(context->generatePath(glyph, false, false, &path));
  Matrix matrix;
  EXPECT_EQ(context->getImageTransform(glyph, false, nullptr, &matrix), Rect::MakeLTRB(2, -10, 22, 0));
  EXPECT_EQ(matrix.mapXY(0, 0), Point::Make(4, -20));
  auto info = ImageInfo::Make(20, 10, ColorType::RGBA8888, AlphaType::Premultiplied, 0, nullptr);
  std::vector<uint8_t> pixels(info.byteSize(), 0);
  EXPECT_TRUE(context->readPixels(glyph, false, nullptr, info, pixels.data()));
  EXPECT_EQ(pixels[0], 0x7F);
}

}  // namespace
}  // namespace vexa
