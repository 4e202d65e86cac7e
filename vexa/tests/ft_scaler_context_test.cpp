#include "vexa/src/text/ft_scaler_context.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "vexa/src/core/path.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/text/ft_typeface.h"
#include "vexa/tests/cairo_path.h"

// Expected outlines and metrics were read from the fonts with fontTools (glyf, hmtx, head, hhea,
// post); at a text size equal to the units per em, pixels equal font units.

namespace vexa {
namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const std::string kFixture = std::string(TOVRA_TEST_DIR) + "/data/fonts/fixture.ttf";
constexpr GlyphID kDejaVuA = 36;
constexpr GlyphID kDejaVuSpace = 3;

class FTScalerContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dejaVu_ = Typeface::MakeFromPath(kDejaVuSans);
    fixture_ = Typeface::MakeFromPath(kFixture);
    ASSERT_NE(dejaVu_, nullptr);
    ASSERT_NE(fixture_, nullptr);
  }
  std::shared_ptr<Typeface> dejaVu_;
  std::shared_ptr<Typeface> fixture_;
};

std::set<std::pair<float, float>> PathPoints(const Path& path) {
  std::set<std::pair<float, float>> points;
  for (PathIterator it(path); !it.done(); it.next()) {
    int count = it.verb() == PathVerb::Move ? 1 : it.verb() == PathVerb::Line ? 2 : 0;
    for (int i = 0; i < count; ++i) {
      points.insert({it.points()[i].x, it.points()[i].y});
    }
  }
  return points;
}

TEST_F(FTScalerContextTest, OutlineMatchesFontTools) {
  auto context = dejaVu_->getScalerContext(2048);
  Path path;
  ASSERT_TRUE(context->generatePath(kDejaVuA, false, false, &path));
  // fontTools RecordingPen of glyph 'A', y flipped.
  const std::set<std::pair<float, float>> expected = {{700, -1294}, {426, -551}, {975, -551}, {586, -1493},
                                                      {815, -1493}, {1384, 0},   {1174, 0},   {1038, -383},
                                                      {365, -383},  {229, 0},    {16, 0}};
  EXPECT_EQ(PathPoints(path), expected);
  EXPECT_EQ(path.getBounds(), Rect::MakeLTRB(16, -1493, 1384, 0));
  EXPECT_TRUE(path.contains(200, -200));   // left leg
  EXPECT_FALSE(path.contains(700, -900));  // the counter
  EXPECT_EQ(context->getBounds(kDejaVuA, false, false), Rect::MakeLTRB(16, -1493, 1384, 0));
  EXPECT_FLOAT_EQ(context->getAdvance(kDejaVuA, false), 1401);
}

std::vector<Point> AllPathPoints(const Path& path) {
  std::vector<Point> points;
  for (PathIterator it(path); !it.done(); it.next()) {
    int first = it.verb() == PathVerb::Move ? 0 : 1;
    int last = it.verb() == PathVerb::Move    ? 0
               : it.verb() == PathVerb::Line  ? 1
               : it.verb() == PathVerb::Quad  ? 2
               : it.verb() == PathVerb::Cubic ? 3
                                              : -1;
    for (int i = first; i <= last; ++i) {
      points.push_back(it.points()[i]);
    }
  }
  return points;
}

bool Near(const std::vector<Point>& a, const Point& p, float tolerance) {
  for (const Point& q : a) {
    if (std::fabs(q.x - p.x) <= tolerance && std::fabs(q.y - p.y) <= tolerance) {
      return true;
    }
  }
  return false;
}

TEST(FTScalerContextCFFTest, CubicOutlineMatchesFontTools) {
  // U+5FC3 of Noto Sans CJK SC (face 2 of the collection), a CFF glyph of 13 cubics, 5 lines and
  // 4 contours; the points below are fontTools' RecordingPen output with y flipped.
  auto typeface = Typeface::MakeFromPath("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2);
  ASSERT_NE(typeface, nullptr);
  GlyphID glyph = typeface->getGlyphID(0x5FC3);
  ASSERT_EQ(glyph, 17488);
  const std::vector<Point> expected = {
      {295, -561}, {295, -65},  {295, 34},   {327, 62},   {435, 62},   {458, 62},   {612, 62},   {637, 62},
      {750, 62},   {773, 6},    {784, -184}, {763, -190}, {731, -204}, {712, -218}, {705, -45},  {696, -9},
      {634, -9},   {599, -9},   {468, -9},   {441, -9},   {384, -9},   {373, -18},  {373, -65},  {373, -561},
      {135, -486}, {120, -367}, {87, -210},  {44, -108},  {120, -76},  {161, -184}, {192, -353}, {207, -472},
      {761, -485}, {817, -367}, {872, -208}, {892, -105}, {966, -135}, {945, -238}, {889, -392}, {831, -512},
      {342, -756}, {437, -689}, {555, -590}, {611, -527}, {665, -584}, {607, -647}, {487, -741}, {393, -805}};
  auto context = typeface->getScalerContext(1000);
  Path path;
  ASSERT_TRUE(context->generatePath(glyph, false, false, &path));
  auto points = AllPathPoints(path);
  int cubics = 0;
  int contours = 0;
  for (PathIterator it(path); !it.done(); it.next()) {
    cubics += it.verb() == PathVerb::Cubic;
    contours += it.verb() == PathVerb::Move;
  }
  EXPECT_EQ(cubics, 13);
  EXPECT_EQ(contours, 4);
  // FreeType's CFF hinter may move points by up to a unit at this size.
  for (const Point& p : expected) {
    EXPECT_TRUE(Near(points, p, 1)) << p.x << "," << p.y;
  }
  for (const Point& p : points) {
    EXPECT_TRUE(Near(expected, p, 1)) << p.x << "," << p.y;
  }
  EXPECT_FLOAT_EQ(context->getAdvance(glyph, false), 1000);
}

TEST_F(FTScalerContextTest, FontMetricsMatchTheTables) {
  auto context = dejaVu_->getScalerContext(2048);
  const FontMetrics& m = context->getFontMetrics();
  EXPECT_FLOAT_EQ(m.top, -2524);
  EXPECT_FLOAT_EQ(m.ascent, -1901);
  EXPECT_FLOAT_EQ(m.descent, 483);
  EXPECT_FLOAT_EQ(m.bottom, 948);
  EXPECT_FLOAT_EQ(m.leading, 0);
  EXPECT_FLOAT_EQ(m.xMin, -2090);
  EXPECT_FLOAT_EQ(m.xMax, 3673);
  // OS/2 version 1: heights from the outlines of 'x' (yMax 1120) and 'H' (yMax 1493).
  EXPECT_NEAR(m.xHeight, 1120, 1);
  EXPECT_NEAR(m.capHeight, 1493, 1);
  EXPECT_FLOAT_EQ(m.underlineThickness, 90);
  // FreeType reports the underline's centre (post -40 minus half the thickness).
  EXPECT_FLOAT_EQ(m.underlinePosition, -(45.0f + (-85.0f)));

  // Without 'x' and 'H' both heights fall back to the ascent's magnitude.
  const FontMetrics& f = fixture_->getScalerContext(10)->getFontMetrics();
  EXPECT_FLOAT_EQ(f.ascent, -8);
  EXPECT_FLOAT_EQ(f.capHeight, 8);
  EXPECT_FLOAT_EQ(f.xHeight, 8);
}

TEST_F(FTScalerContextTest, UnusableSizesScaleToNothing) {
  const FontMetrics& atOne = dejaVu_->getScalerContext(1)->getFontMetrics();
  for (float size :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-5f}) {
    auto context = std::make_shared<FTScalerContext>(std::static_pointer_cast<FTTypeface>(dejaVu_), size);
    EXPECT_EQ(context->extraScale(), Point::Make(0, 0)) << size;
    EXPECT_EQ(context->getAdvance(kDejaVuA, false), 0) << size;
    EXPECT_TRUE(context->getBounds(kDejaVuA, false, false).isEmpty()) << size;
    Path path;
    EXPECT_TRUE(context->generatePath(kDejaVuA, false, false, &path));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FLOAT_EQ(context->getFontMetrics().ascent, atOne.ascent) << size;
  }
}

TEST_F(FTScalerContextTest, ExtremeSizesKeepTheirScale) {
  auto huge = std::make_shared<FTScalerContext>(std::static_pointer_cast<FTTypeface>(dejaVu_), 100000);
  EXPECT_FLOAT_EQ(huge->extraScale().x, 100000 / 65535.0f);
  EXPECT_FLOAT_EQ(huge->extraScale().y, 100000 / 65535.0f);
  EXPECT_NEAR(huge->getAdvance(kDejaVuA, false), 1401 * 100000 / 2048.0f, 30);

  // FreeType cannot work below one pixel per em; the extra scale brings its glyphs down to 0.5
  // (hinting at that size rounds the advance to whole pixels before the scale).
  auto tiny = std::static_pointer_cast<FTScalerContext>(dejaVu_->getScalerContext(0.5f));
  EXPECT_GT(tiny->extraScale().x, 0);
  EXPECT_LE(tiny->extraScale().x, 0.5f);
  float advance = tiny->getAdvance(kDejaVuA, false);
  EXPECT_GT(advance, 0);
  EXPECT_LE(advance, 0.5f);
}

TEST_F(FTScalerContextTest, FauxStylesWidenAndLean) {
  // Fixture 'A' is the square (100, 0)-(500, 700); at size 1000 pixels equal font units.
  auto context = fixture_->getScalerContext(1000);
  Rect plain = context->getBounds(2, false, false);
  EXPECT_EQ(plain, Rect::MakeLTRB(100, -700, 500, 0));
  // Faux italic moves the top edge right by 0.2 * 700; FreeType applies the skew before the box.
  EXPECT_EQ(context->getBounds(2, false, true), Rect::MakeLTRB(100, -700, 640, 0));
  Path italicPath;
  ASSERT_TRUE(context->generatePath(2, false, true, &italicPath));
  EXPECT_TRUE(italicPath.contains(630, -690));
  EXPECT_FALSE(italicPath.contains(110, -690));
  // Faux bold: a twenty-fourth of the em, half on each side.
  Rect bold = context->getBounds(2, true, false);
  EXPECT_NEAR(bold.width(), 400 + 1000 / 24, 2);
  Path boldPath;
  ASSERT_TRUE(context->generatePath(2, true, false, &boldPath));
  EXPECT_NEAR(boldPath.getBounds().width(), 400 + 1000 / 24, 2);
}

TEST_F(FTScalerContextTest, SpaceHasNoBoundsButAnEmptyOutline) {
  auto context = dejaVu_->getScalerContext(12);
  EXPECT_TRUE(context->getBounds(kDejaVuSpace, false, false).isEmpty());
  Path path;
  path.moveTo(1, 1);
  path.lineTo(2, 2);
  path.reset();
  EXPECT_TRUE(context->generatePath(kDejaVuSpace, false, false, &path));
  EXPECT_TRUE(path.isEmpty());
  EXPECT_NEAR(context->getAdvance(kDejaVuSpace, false), 651 * 12 / 2048.0f, 0.5);
}

TEST_F(FTScalerContextTest, OutlinePixelsCoverTheGlyphAndClip) {
  // Fixture 'A' is the square (100, 0)-(500, 700) in 1000 units: at size 100, (10, -70)-(50, 0).
  auto context = fixture_->getScalerContext(100);
  Matrix matrix;
  Rect bounds = context->getImageTransform(2, false, nullptr, &matrix);
  EXPECT_EQ(bounds, Rect::MakeLTRB(10, -70, 50, 0));
  EXPECT_EQ(matrix, Matrix::MakeTrans(10, -70));
  Stroke stroke(2);
  EXPECT_TRUE(context->getImageTransform(2, false, &stroke, nullptr).isEmpty());

  auto info = ImageInfo::Make(40, 70, ColorType::Alpha8, AlphaType::Premultiplied, 48, nullptr);
  std::vector<uint8_t> pixels(48 * 70, 0xAB);
  ASSERT_TRUE(context->readPixels(2, false, nullptr, info, pixels.data()));
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(pixels[y * 48 + x], 255) << x << "," << y;
    }
    for (int x = 40; x < 48; ++x) {
      ASSERT_EQ(pixels[y * 48 + x], 0xAB) << "row padding written at " << x << "," << y;
    }
  }
  // A destination narrower than the glyph is clipped, not overrun.
  auto narrow = ImageInfo::Make(20, 70, ColorType::Alpha8, AlphaType::Premultiplied, 24, nullptr);
  std::vector<uint8_t> small(24 * 70 + 16, 0xAB);
  ASSERT_TRUE(context->readPixels(2, false, nullptr, narrow, small.data()));
  EXPECT_EQ(small[0], 255);
  EXPECT_EQ(small[20], 0xAB);
  EXPECT_EQ(small[24 * 70], 0xAB);
  // Coverage masks are one byte a pixel.
  auto rgba = ImageInfo::Make(40, 70, ColorType::RGBA8888, AlphaType::Premultiplied, 0, nullptr);
  std::vector<uint8_t> colour(40 * 70 * 4);
  EXPECT_FALSE(context->readPixels(2, false, nullptr, rgba, colour.data()));
}

int CountContours(const Path& path) {
  int count = 0;
  for (PathIterator it(path); !it.done(); it.next()) {
    count += it.verb() == PathVerb::Move ? 1 : 0;
  }
  return count;
}

TEST(FTScalerContextColourTest, LayersAndPaintGraphsGiveTheirOutlines) {
  // "layered": COLR version 0 layers A (square) then B (triangle); "painted": version 1 paints
  // of A under a scale of 1.5 and B under a rotation.
  auto typeface = Typeface::MakeFromPath(std::string(TOVRA_TEST_DIR) + "/data/fonts/colr.ttf");
  ASSERT_NE(typeface, nullptr);
  EXPECT_TRUE(typeface->hasColor());
  EXPECT_TRUE(typeface->hasOutlines());
  auto context = typeface->getScalerContext(1000);
  Path path;
  ASSERT_TRUE(context->generatePath(typeface->getGlyphID('L'), false, false, &path));
  EXPECT_EQ(CountContours(path), 2);
  EXPECT_EQ(path.getBounds(), Rect::MakeLTRB(100, -700, 500, 0));
  Path first;
  ASSERT_TRUE(context->generatePath(typeface->getGlyphID('A'), false, false, &first));
  EXPECT_EQ(PathIterator(path).points()[0], PathIterator(first).points()[0]) << "layer order";
  // FreeType 2.12.1 finds no version 1 paint in this table (FT_Get_Color_Glyph_Paint answers 0),
  // so the painted glyph falls back to its own (empty) outline here. When a FreeType that reads it
  // is installed, the paint graph's outlines are collected without their transforms.
  Path painted;
  if (context->generatePath(typeface->getGlyphID('P'), false, false, &painted) && !painted.isEmpty()) {
    EXPECT_EQ(CountContours(painted), 2);
    EXPECT_EQ(painted.getBounds(), Rect::MakeLTRB(100, -700, 500, 0));
  }
  Path plain;
  EXPECT_TRUE(context->generatePath(typeface->getGlyphID('B'), false, false, &plain));
  EXPECT_EQ(CountContours(plain), 1);
}

// Glyph masks against cairo filling the glyph's own outline at the image's offset: the outline,
// the image bounds and the pixel placement must agree.
TEST_F(FTScalerContextTest, GlyphMasksMatchCairoFillsOfTheOutline) {
  for (float size : {13.0f, 40.0f}) {
    auto context = dejaVu_->getScalerContext(size);
    for (int32_t code : {'A', 'g', '@', 'Q'}) {
      GlyphID glyph = dejaVu_->getGlyphID(code);
      Matrix matrix;
      Rect bounds = context->getImageTransform(glyph, false, nullptr, &matrix);
      int width = static_cast<int>(bounds.width());
      int height = static_cast<int>(bounds.height());
      ASSERT_GT(width, 0);
      auto info = ImageInfo::Make(width, height, ColorType::Alpha8, AlphaType::Premultiplied, 0, nullptr);
      std::vector<uint8_t> ours(info.byteSize());
      ASSERT_TRUE(context->readPixels(glyph, false, nullptr, info, ours.data()));

      Path path;
      ASSERT_TRUE(context->generatePath(glyph, false, false, &path));
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
      cairo_t* cr = cairo_create(surface);
      cairo_translate(cr, -bounds.left, -bounds.top);
      AppendCairoPath(cr, path);
      cairo_fill(cr);
      cairo_surface_flush(surface);
      const uint8_t* theirs = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      int worst = 0;
      long total = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          int difference = std::abs(int(ours[y * width + x]) - int(theirs[y * stride + x]));
          worst = std::max(worst, difference);
          total += difference;
        }
      }
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
      EXPECT_LE(worst, 40) << char(code) << " at " << size;
      EXPECT_LE(total, width * height * 4) << char(code) << " at " << size;
    }
  }
}

TEST(FTScalerContextEmojiTest, ColourBitmapStrike) {
  auto emoji = Typeface::MakeFromPath(kEmoji);
  ASSERT_NE(emoji, nullptr);
  EXPECT_TRUE(emoji->hasColor());
  EXPECT_FALSE(emoji->hasOutlines());
  EXPECT_TRUE(emoji->getBounds().isEmpty());
  GlyphID grin = emoji->getGlyphID(0x1F600);
  ASSERT_EQ(grin, 883);
  // The font has one strike of 109 pixels; every size uses it, also one past the 26.6 range.
  EXPECT_EQ(std::static_pointer_cast<FTScalerContext>(emoji->getScalerContext(1e30f))->strikeIndex(), 0);
  for (float size : {40.0f, 200.0f}) {
    auto context = std::static_pointer_cast<FTScalerContext>(emoji->getScalerContext(size));
    EXPECT_EQ(context->strikeIndex(), 0);
    EXPECT_FLOAT_EQ(context->getBackingSize(), 109);
    EXPECT_FLOAT_EQ(context->extraScale().x, size / 109);
    EXPECT_NEAR(context->getAdvance(grin, false), 2550 * size / 2048, size / 20);
    // vhea lists 3 long vertical metrics; later glyphs use the last one, 2500 units.
    EXPECT_NEAR(context->getAdvance(grin, true), 2500 * size / 2048, 0.01);
  }
  auto context = emoji->getScalerContext(40);
  Matrix matrix;
  Rect image = context->getImageTransform(grin, false, nullptr, &matrix);
  ASSERT_FALSE(image.isEmpty());
  EXPECT_NEAR(matrix.getScaleX(), 40 / 109.0f, 1e-5);
  int width = static_cast<int>(image.width());
  int height = static_cast<int>(image.height());
  auto info = ImageInfo::Make(width, height, ColorType::RGBA8888, AlphaType::Premultiplied, 0, nullptr);
  std::vector<uint8_t> pixels(info.byteSize(), 0);
  ASSERT_TRUE(context->readPixels(grin, false, nullptr, info, pixels.data()));
  // The face is yellow: somewhere in the middle red and green are high and blue is low.
  const uint8_t* centre = &pixels[(height / 2) * info.rowBytes() + (width / 4) * 4];
  EXPECT_EQ(centre[3], 255);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[2], 100);
  Path path;
  EXPECT_FALSE(context->generatePath(grin, false, false, &path));
  EXPECT_TRUE(path.isEmpty());
}

}  // namespace
}  // namespace vexa
