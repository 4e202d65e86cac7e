#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/text/custom_typeface.h"
#include "vexa/src/text/scaler_context.h"
#include "vexa/src/text/typeface_base.h"

namespace vexa {
namespace {

// Fixture glyphs in 1000 units: 'A' (2) the square (100, 0)-(500, 700), 'B' (3) a quadratic arch
// from (100, 0) over the control point (300, 700) to (500, 0); head box (50, 0)-(500, 700).
const std::string kFixture = std::string(TOVRA_TEST_DIR) + "/data/fonts/fixture.ttf";

class BlankCodec : public ImageCodec {
 public:
  BlankCodec(int width, int height) : ImageCodec(width, height, Orientation::TopLeft, nullptr) {}
  bool isAlphaOnly() const override { return false; }
  bool onReadPixels(ColorType, AlphaType, size_t, std::shared_ptr<ColorSpace>, void*) const override {
    return true;
  }
};

std::shared_ptr<TextBlob> OneGlyph(const Font& font, GlyphID glyph, Point position) {
  return TextBlob::MakeFrom(&glyph, &position, 1, font);
}

TEST(TextBlobBoundsTest, GlyphMatrices) {
  float rsxform[] = {1, 0, 5, 7};
  GlyphRun run;
  run.positioning = GlyphPositioning::RSXform;
  run.positions = rsxform;
  run.glyphCount = 1;
  Matrix m = run.getMatrix(0);
  EXPECT_EQ(m.mapXY(0, 0), Point::Make(5, 7));
  EXPECT_EQ(m.mapXY(1, 1), Point::Make(6, 8));
  float horizontal[] = {3, 9};
  run.positioning = GlyphPositioning::Horizontal;
  run.positions = horizontal;
  run.y = 2;
  EXPECT_EQ(run.getMatrix(1), Matrix::MakeTrans(9, 2));
  float six[] = {2, 0, 1, 0, 3, 4};
  run.positioning = GlyphPositioning::Matrix;
  run.positions = six;
  EXPECT_EQ(run.getMatrix(0).mapXY(1, 1), Point::Make(3, 7));
  run.positioning = static_cast<GlyphPositioning>(7);
  EXPECT_TRUE(run.getMatrix(0).isIdentity());
}

TEST(TextBlobBoundsTest, TightAndEstimatedBounds) {
  auto typeface = Typeface::MakeFromPath(kFixture);
  ASSERT_NE(typeface, nullptr);
  Font font(typeface, 100);
  auto blob = OneGlyph(font, 2, {10, 20});
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->getTightBounds(nullptr), Rect::MakeLTRB(20, -50, 60, 20));
  Matrix doubled = Matrix::MakeScale(2, 2);
  EXPECT_EQ(blob->getTightBounds(&doubled), Rect::MakeLTRB(40, -100, 120, 40));
  Matrix zero = Matrix::MakeScale(0, 0);
  EXPECT_EQ(blob->getTightBounds(&zero), Rect::MakeEmpty());
  // The em box (0.05, -0.7)-(0.5, 0) at size 100, placed at the glyph.
  Rect estimate = blob->getBounds();
  EXPECT_NEAR(estimate.left, 15, 1e-3);
  EXPECT_NEAR(estimate.top, -50, 1e-3);
  EXPECT_NEAR(estimate.right, 60, 1e-3);
  EXPECT_NEAR(estimate.bottom, 20, 1e-3);

  // Faux italic leans the box to the right above the baseline: 0.2 * 70 at the top.
  font.setFauxItalic(true);
  Rect italic = OneGlyph(font, 2, {0, 0})->getBounds();
  EXPECT_NEAR(italic.right, 50 + 14, 1e-3);
  EXPECT_NEAR(italic.left, 5, 1e-3);
}

// Concurrent first callers all return one rectangle, and only one stays attached to the blob.
TEST(TextBlobBoundsTest, BoundsPublishedOnceAcrossThreads) {
  auto typeface = Typeface::MakeFromPath(kFixture);
  ASSERT_NE(typeface, nullptr);
  Font font(typeface, 100);
  for (int round = 0; round < 20; ++round) {
    auto blob = OneGlyph(font, 2, {10.0f * round, 20});
    std::vector<Rect> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] { seen[t] = blob->getBounds(); });
    }
    for (auto& thread : threads) thread.join();
    for (const Rect& r : seen) EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(blob->getBounds(), seen[0]);
  }
}

TEST(TextBlobBoundsTest, EmptyBoxFallsBackToGlyphBounds) {
  // Image typefaces of one glyph whose box is empty; glyph 0 has no bounds at all.
  ImageTypefaceBuilder builder(1);
  builder.addGlyph(std::make_shared<BlankCodec>(10, 10), {0, 0}, 10);
  PathTypefaceBuilder empty(1);
  empty.addGlyph(Path(), 1);
  Font font(empty.detach(), 10);
  auto blob = OneGlyph(font, 0, {5, 5});
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->getBounds(), Rect::MakeEmpty());
}

TEST(TextBlobBoundsTest, HitTesting) {
  auto typeface = Typeface::MakeFromPath(kFixture);
  ASSERT_NE(typeface, nullptr);
  Font font(typeface, 100);
  auto arch = OneGlyph(font, 3, {0, 0});
  // Inside the arch's bounds (10, -70)-(50, 0) but outside its outline.
  EXPECT_FALSE(arch->hitTestPoint(12, -60, nullptr));
  EXPECT_TRUE(arch->hitTestPoint(30, -10, nullptr));
  // The arch peaks at y = -35: a point 10 above it is reached by a stroke of radius 20.
  EXPECT_FALSE(arch->hitTestPoint(30, -45, nullptr));
  Stroke wide(40);
  EXPECT_TRUE(arch->hitTestPoint(30, -45, &wide));

  ImageTypefaceBuilder builder(1);
  builder.addGlyph(std::make_shared<BlankCodec>(10, 10), {0, -10}, 10);
  Font imageFont(builder.detach(), 1);
  auto image = OneGlyph(imageFont, 1, {100, 100});
  EXPECT_TRUE(image->hitTestPoint(101, 95, nullptr));
  EXPECT_FALSE(image->hitTestPoint(111.5f, 95, nullptr));
  Stroke stroke(4);
  EXPECT_TRUE(image->hitTestPoint(111.5f, 95, &stroke));
  EXPECT_FALSE(image->hitTestPoint(113, 95, &stroke));
}

}  // namespace
}  // namespace vexa
