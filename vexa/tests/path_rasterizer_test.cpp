#include "vexa/src/gpu/path_rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/ft_path.h"

namespace vexa {
namespace {

std::vector<uint8_t> Rasterize(const Path& path, int width, int height, bool antiAlias, bool gamma) {
  auto rasterizer = PathRasterizer::Make(width, height, Shape::MakeFrom(path), antiAlias, gamma);
  EXPECT_NE(rasterizer, nullptr);
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0xAB);
  auto info = ImageInfo::Make(width, height, ColorType::Alpha8, AlphaType::Premultiplied, 0, nullptr);
  EXPECT_TRUE(rasterizer->readPixels(info, pixels.data()));
  return pixels;
}

TEST(PathRasterizerTest, CoverageTable) {
  const uint8_t* table = GetSRGBCoverageTable();
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 13);
  EXPECT_EQ(table[128], 188);
  EXPECT_EQ(table[254], 255);
  EXPECT_EQ(table[255], 255);
}

TEST(PathRasterizerTest, SpanWriterCountsRowsFromTheBottom) {
  std::vector<uint8_t> mask(100, 7);
  GraySpanTarget target{mask.data() + 90, 10, GetSRGBCoverageTable()};
  FT_Span spans[] = {{3, 4, 255}, {8, 0, 255}};
  WriteGraySpans(0, 2, spans, &target);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(mask[90 + x], x >= 3 && x <= 6 ? 255 : 7) << x;
  }
  FT_Span clear[] = {{0, 2, 0}};
  WriteGraySpans(9, 1, clear, &target);
  EXPECT_EQ(mask[0], 0);
  EXPECT_EQ(mask[2], 7);
}

TEST(PathRasterizerTest, FillsAreDrawnUpright) {
  Path path;
  path.addRect(Rect::MakeLTRB(2, 1, 6, 3));  // y down, like every path
  auto pixels = Rasterize(path, 8, 8, true, false);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      ASSERT_EQ(pixels[y * 8 + x], inside ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(PathRasterizerTest, AliasedCircleIsBinary) {
  Path circle;
  circle.addOval(Rect::MakeLTRB(0, 0, 20, 20));
  auto pixels = Rasterize(circle, 20, 20, false, false);
  std::set<uint8_t> values(pixels.begin(), pixels.end());
  EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));
  EXPECT_EQ(pixels[10 * 20 + 10], 255);
  EXPECT_EQ(pixels[0], 0);
}

TEST(PathRasterizerTest, GammaCorrectionEncodesHalfCoverage) {
  Path half;
  half.addRect(Rect::MakeLTRB(0, 0, 0.5f, 4));
  EXPECT_EQ(Rasterize(half, 4, 4, true, false)[0], 128);
  EXPECT_EQ(Rasterize(half, 4, 4, true, true)[0], 188);
}

TEST(PathRasterizerTest, InverseFillCoversTheOutside) {
  Path path;
  path.addRect(Rect::MakeLTRB(2, 2, 6, 6));
  path.setFillType(PathFillType::InverseWinding);
  auto pixels = Rasterize(path, 8, 8, false, false);
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[4 * 8 + 4], 0);
  EXPECT_EQ(pixels[7 * 8 + 7], 255);
}

TEST(PathRasterizerTest, RefusesEmptyInput) {
  Path path;
  path.addRect(Rect::MakeWH(4, 4));
  auto shape = Shape::MakeFrom(path);
  EXPECT_EQ(PathRasterizer::Make(4, 0, shape, true, false), nullptr);
  EXPECT_EQ(PathRasterizer::Make(0, 4, shape, true, false), nullptr);
  EXPECT_EQ(PathRasterizer::Make(4, 4, nullptr, true, false), nullptr);
  auto rasterizer = PathRasterizer::Make(4, 4, shape, true, false);
  std::vector<uint8_t> rgba(64);
  EXPECT_FALSE(
      rasterizer->onReadPixels(ColorType::RGBA8888, AlphaType::Premultiplied, 16, nullptr, rgba.data()));
}

TEST(FTPathTest, BuildsOutlines) {
  FTPath path;
  path.moveTo({0, 0});
  path.lineTo({10, 0});
  path.lineTo({10, 10});
  path.close();
  path.close();
  ASSERT_EQ(path.points().size(), 4u);
  EXPECT_EQ(path.points()[1].x, 640);
  EXPECT_EQ(path.points()[3].x, 0);
  EXPECT_EQ(path.tags(), (std::vector<char>{1, 1, 1, 1}));
  EXPECT_EQ(path.verbs(), (std::vector<int32_t>{0, 1, 1, 1, 5}));
  auto outlines = path.getOutlines();
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(outlines[0]->outline.n_contours, 1);
  EXPECT_EQ(outlines[0]->outline.n_points, 4);
  EXPECT_EQ(outlines[0]->contours, (std::vector<int16_t>{3}));

  FTPath closedAlready;
  closedAlready.moveTo({0, 0});
  closedAlready.quadTo({5, 5}, {10, 0});
  closedAlready.lineTo({0, 0});
  closedAlready.close();
  EXPECT_EQ(closedAlready.points().size(), 4u);
  EXPECT_EQ(closedAlready.tags(), (std::vector<char>{1, 0, 1, 1}));

  FTPath rounding;
  rounding.moveTo({0.99f, -0.99f});
  EXPECT_EQ(rounding.points()[0].x, 63);
  EXPECT_EQ(rounding.points()[0].y, -63);
  // Out-of-range and NaN coordinates saturate instead of reaching an undefined cast.
  rounding.lineTo({1e30f, std::nanf("")});
  EXPECT_EQ(rounding.points()[1].x, 2147483520);
  EXPECT_EQ(rounding.points()[1].y, 0);
  EXPECT_TRUE(FTPath().getOutlines().empty());
}

TEST(FTPathTest, LongContoursSplitIntoOutlines) {
  FTPath path;
  for (int contour = 0; contour < 2; ++contour) {
    path.moveTo({0, static_cast<float>(contour)});
    for (int i = 1; i < 20000; ++i) {
      path.lineTo({static_cast<float>(i), static_cast<float>(contour)});
    }
  }
  auto outlines = path.getOutlines();
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0]->outline.n_points, 20000);
  EXPECT_EQ(outlines[1]->outline.n_points, 20000);
  EXPECT_EQ(outlines[1]->outline.points, &path.points()[20000]);

  FTPath tooLong;
  tooLong.moveTo({0, 0});
  for (int i = 1; i < 40000; ++i) {
    tooLong.lineTo({static_cast<float>(i), 0});
  }
  EXPECT_TRUE(tooLong.getOutlines().empty());
}

}  // namespace
}  // namespace vexa
