#include "vexa/src/core/font.h"

#include <gtest/gtest.h>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/glyph_image_codec.h"
#include "vexa/src/text/custom_typeface.h"
#include "vexa/src/text/typeface_base.h"
#include "vexa/tests/letters_typeface.h"

namespace vexa {
namespace {

const std::string kFixture = std::string(TOVRA_TEST_DIR) + "/data/fonts/fixture.ttf";

TEST(FontTest, FauxBoldScale) {
  EXPECT_FLOAT_EQ(FauxBoldScale(9), 1.0f / 24);
  EXPECT_FLOAT_EQ(FauxBoldScale(1), 1.0f / 24);
  EXPECT_FLOAT_EQ(FauxBoldScale(36.5f), 1.0f / 32);
  EXPECT_NEAR(FauxBoldScale(18), 0.038194444f, 1e-7);
  EXPECT_FLOAT_EQ(FauxBoldScale(36), 1.0f / 32);
}

TEST(FontTest, NullTypefaceGivesNeutralAnswers) {
  Font font(nullptr, 14);
  EXPECT_EQ(font.getTypeface(), nullptr);
  EXPECT_EQ(font.getSize(), 14);
  EXPECT_EQ(font.getMetrics().ascent, 0);
  EXPECT_TRUE(font.getBounds(5).isEmpty());
  Path path;
  EXPECT_FALSE(font.getPath(5, &path));
  EXPECT_EQ(font.getImage(5, nullptr, nullptr), nullptr);
  EXPECT_FALSE(font.hasColor());
  EXPECT_FALSE(font.hasOutlines());
  EXPECT_EQ(font.getScalerContext()->getSize(), 14);
}

TEST(FontTest, SizeAndTypefaceChanges) {
  auto typeface = LettersTypeface::Make();
  Font font(typeface, 12);
  auto context = font.getScalerContext();
  font.setSize(12);
  EXPECT_EQ(font.getScalerContext(), context);  // same size: same context object
  font.setTypeface(typeface);
  EXPECT_EQ(font.getScalerContext(), context);
  Font other(typeface, 12);
  EXPECT_EQ(other.getScalerContext(), context);  // shared per typeface and size

  font.setSize(-3);
  EXPECT_EQ(font.getSize(), 0);
  EXPECT_EQ(font.getTypeface(), typeface);  // size 0 measures nothing but keeps the typeface
  EXPECT_EQ(font.getAdvance(3), 0);
  font.setSize(20);
  EXPECT_EQ(font.getScalerContext(), typeface->getScalerContext(20));
  EXPECT_EQ(font.makeWithSize(-1).getSize(), 0);
  EXPECT_EQ(Font(typeface, -5).getTypeface(), typeface);

  font.setTypeface(nullptr);
  EXPECT_EQ(font.getTypeface(), nullptr);
  EXPECT_EQ(font.getSize(), 20);
  EXPECT_EQ(font.getGlyphID('a'), 0);
  EXPECT_EQ(Font().getSize(), Font::kDefaultSize);
  EXPECT_EQ(Font().getTypeface(), nullptr);
}

TEST(FontTest, EqualityAndGlyphZero) {
  auto typeface = LettersTypeface::Make();
  Font font(typeface, 10);
  Font italic = font;
  italic.setFauxItalic(true);
  EXPECT_NE(font, italic);
  EXPECT_EQ(italic.getScalerContext(), font.getScalerContext());
  EXPECT_EQ(font, Font(typeface, 10));
  EXPECT_NE(font, Font(LettersTypeface::Make(), 10));
  EXPECT_NE(Font(typeface, NAN), Font(typeface, NAN));

  // Glyph 0 is answered without asking the scaler context.
  Path path;
  EXPECT_EQ(font.getAdvance(0), 0);
  EXPECT_TRUE(font.getBounds(0).isEmpty());
  EXPECT_EQ(font.getVerticalOffset(0), Point::Make(0, 0));
  EXPECT_FALSE(font.getPath(0, &path));
  EXPECT_EQ(font.getImage(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(typeface->questions(), 0);
  EXPECT_EQ(font.getAdvance(3), 3);
  EXPECT_EQ(font.getVerticalOffset(3), Point::Make(1, 2));
  EXPECT_EQ(typeface->questions(), 2);
}

TEST(FontTest, AnswersThroughTheScalerContext) {
  auto typeface = Typeface::MakeFromPath(kFixture);
  ASSERT_NE(typeface, nullptr);
  Font font(typeface, 100);
  EXPECT_TRUE(font.hasOutlines());
  EXPECT_EQ(font.getScalerContext(), typeface->getScalerContext(100));
  // Fixture 'A': the square (100, 0)-(500, 700) of 1000 units, advance 600.
  EXPECT_EQ(font.getGlyphID('A'), 2);
  EXPECT_FLOAT_EQ(font.getAdvance(2), 60);
  EXPECT_EQ(font.getBounds(2), Rect::MakeLTRB(10, -70, 50, 0));
  EXPECT_TRUE(font.getBounds(0).isEmpty());
  Path path;
  path.moveTo(1, 2);
  path.lineTo(3, 4);
  EXPECT_FALSE(font.getPath(0, &path));
  EXPECT_EQ(path.countPoints(), 2);  // untouched for glyph 0
  path.reset();
  ASSERT_TRUE(font.getPath(2, &path));
  EXPECT_EQ(path.getBounds(), Rect::MakeLTRB(10, -70, 50, 0));

  font.setFauxItalic(true);
  Path italic;
  ASSERT_TRUE(font.getPath(2, &italic));
  EXPECT_FLOAT_EQ(italic.getBounds().right, 64);
}

TEST(FontTest, GlyphImagesAndTheirMatrix) {
  auto typeface = Typeface::MakeFromPath(kFixture);
  ASSERT_NE(typeface, nullptr);
  Font font(typeface, 100);
  EXPECT_EQ(font.getImage(0, nullptr, nullptr), nullptr);
  Matrix matrix;
  auto image = font.getImage(2, nullptr, &matrix);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 40);
  EXPECT_EQ(image->height(), 70);
  EXPECT_TRUE(image->isAlphaOnly());
  EXPECT_EQ(matrix, Matrix::MakeTrans(10, -70));
  auto info = ImageInfo::Make(40, 70, ColorType::Alpha8, AlphaType::Premultiplied, 0, nullptr);
  std::vector<uint8_t> pixels(info.byteSize(), 0);
  ASSERT_TRUE(image->readPixels(info, pixels.data()));
  EXPECT_EQ(pixels[35 * 40 + 20], 255);
  // The space has no image; a stroke on an outline font gives none either.
  EXPECT_EQ(font.getImage(1, nullptr, nullptr), nullptr);
  Stroke stroke(2);
  EXPECT_EQ(font.getImage(2, &stroke, nullptr), nullptr);

  // Faux italic slants the drawing matrix, not the pixels.
  font.setFauxItalic(true);
  Matrix italicMatrix;
  auto slanted = font.getImage(2, nullptr, &italicMatrix);
  ASSERT_NE(slanted, nullptr);
  EXPECT_EQ(slanted->width(), 40);
  EXPECT_FLOAT_EQ(italicMatrix.getSkewX(), -0.2f);
  EXPECT_NE(italicMatrix, matrix);
  EXPECT_NE(font.getImage(2, nullptr, nullptr), nullptr);
}

TEST(FontTest, GlyphImageCodecRefusesEmptySizes) {
  auto context = ScalerContext::MakeEmpty(10);
  EXPECT_EQ(GlyphImageCodec::Make(0, 5, context, 1, false, nullptr, {}), nullptr);
  EXPECT_EQ(GlyphImageCodec::Make(5, 0, context, 1, false, nullptr, {}), nullptr);
  EXPECT_EQ(GlyphImageCodec::Make(5, 5, nullptr, 1, false, nullptr, {}), nullptr);
  auto codec = GlyphImageCodec::Make(5, 5, context, 1, false, nullptr, Point::Make(1, 2));
  ASSERT_NE(codec, nullptr);
  EXPECT_TRUE(codec->isAlphaOnly());
  EXPECT_EQ(codec->imageOffset(), Point::Make(1, 2));
}

}  // namespace
}  // namespace vexa
