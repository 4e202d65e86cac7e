#include "vexa/src/core/color_image_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/shader.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/image_draw_util.h"
#include "vexa/tests/svg_oracles.h"

namespace vexa {
namespace {

constexpr int kSize = 32;

// Four 16 x 16 quadrants, unpremultiplied 8-bit colours: opaque orange, teal at alpha 153,
// opaque purple and nothing.
struct Quadrant {
  int x;
  int y;
  std::array<int, 4> rgba;
  const char* svgFill;
};
const Quadrant kQuadrants[] = {
    {0, 0, {255, 128, 0, 255}, "fill=\"#ff8000\""},
    {16, 0, {0, 160, 200, 153}, "fill=\"#00a0c8\" fill-opacity=\"0.6\""},
    {0, 16, {120, 40, 220, 255}, "fill=\"#7828dc\""},
};

std::shared_ptr<Image> QuadrantImage() {
  return MakePixelImage(kSize, kSize, [](int x, int y) {
    for (const auto& q : kQuadrants) {
      if (x >= q.x && x < q.x + 16 && y >= q.y && y < q.y + 16) {
        std::array<uint8_t, 4> p;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(q.rgba[c] * q.rgba[3] / 255.0));
        p[3] = static_cast<uint8_t>(q.rgba[3]);
        return p;
      }
    }
    return std::array<uint8_t, 4>{0, 0, 0, 0};
  });
}

// The image filtered by the colour filter through an image filter, drawn at its own size.
std::vector<uint8_t> DrawFiltered(Context* context, std::shared_ptr<ColorFilter> colorFilter) {
  auto filtered = QuadrantImage()->makeWithFilter(ImageFilter::ColorFilter(std::move(colorFilter)));
  if (filtered == nullptr) return {};
  return DrawImagePixels(context, *filtered, kSize, kSize, {FilterMode::Nearest});
}

// What a filter (given by its effect on an unpremultiplied colour) makes of each quadrant on the
// CPU: unpremultiply, filter, premultiply; with maskByCoverage the result is scaled by the
// source's alpha.
std::vector<uint8_t> ExpectedPixels(const std::function<Color(const Color&)>& filter, bool maskByCoverage) {
  std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Color in = Color::Transparent();
      for (const auto& q : kQuadrants) {
        if (x >= q.x && x < q.x + 16 && y >= q.y && y < q.y + 16) {
          in = {q.rgba[0] / 255.0f, q.rgba[1] / 255.0f, q.rgba[2] / 255.0f, q.rgba[3] / 255.0f};
        }
      }
      Color out = filter(in);
      if (maskByCoverage) out.alpha *= in.alpha;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = static_cast<uint8_t>(std::lround(out.red * out.alpha * 255));
      p[1] = static_cast<uint8_t>(std::lround(out.green * out.alpha * 255));
      p[2] = static_cast<uint8_t>(std::lround(out.blue * out.alpha * 255));
      p[3] = static_cast<uint8_t>(std::lround(out.alpha * 255));
    }
  }
  return pixels;
}

int Worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 255;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  return worst;
}

TEST(ColorImageFilterTest, AppliesTheColourFilterWithinTheSource) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  const float swapAndFade[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0};
  auto matrix = ColorFilter::Matrix(swapAndFade);
  auto filter = ImageFilter::ColorFilter(matrix);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->type(), ImageFilter::Type::Color);
  EXPECT_EQ(filter->filterBounds(Rect::MakeLTRB(-3, 2, 40, 9)), Rect::MakeLTRB(-3, 2, 40, 9));
  EXPECT_LE(Worst(DrawFiltered(context, matrix),
                  ExpectedPixels([&](const Color& c) { return matrix->filterColor(c); }, false)),
            1);

  // A filter that colours transparent black stays inside the source: the result is masked by
  // the source's coverage, so the empty quadrant stays empty and the teal one is scaled by 0.6.
  const float lift[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0.2f, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0.25f};
  auto lifting = ColorFilter::Matrix(lift);
  ASSERT_TRUE(lifting->affectsTransparentBlack());
  EXPECT_LE(Worst(DrawFiltered(context, lifting),
                  ExpectedPixels([&](const Color& c) { return lifting->filterColor(c); }, true)),
            1);
  auto flood = ColorFilter::Blend({0, 1, 0, 1}, BlendMode::Src);
  EXPECT_LE(Worst(DrawFiltered(context, flood), ExpectedPixels(
                                                    [](const Color&) {
                                                      return Color{0, 1, 0, 1};
                                                    },
                                                    true)),
            1);

  // Without a colour filter the source passes unchanged.
  auto source = DrawImagePixels(context, *QuadrantImage(), kSize, kSize, {FilterMode::Nearest});
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(DrawFiltered(context, nullptr), source);
}

std::string FeColorMatrixSvg(const std::string& type, const std::string& values) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\"><filter id=\"f\" x=\"0\" y=\"0\" "
      "width=\"32\" height=\"32\" filterUnits=\"userSpaceOnUse\" color-interpolation-filters=\"sRGB\">"
      "<feColorMatrix type=\"" +
      type + "\"" + (values.empty() ? "" : " values=\"" + values + "\"") +
      "/></filter><g filter=\"url(#f)\">";
  for (const auto& q : kQuadrants) {
    svg += "<rect x=\"" + std::to_string(q.x) + "\" y=\"" + std::to_string(q.y) +
           "\" width=\"16\" height=\"16\" " + q.svgFill + "/>";
  }
  return svg + "</g></svg>";
}

// The matrices SVG gives its shorthand types.
std::array<float, 20> Saturate(float s) {
  return {0.213f + 0.787f * s,
          0.715f - 0.715f * s,
          0.072f - 0.072f * s,
          0,
          0,
          0.213f - 0.213f * s,
          0.715f + 0.285f * s,
          0.072f - 0.072f * s,
          0,
          0,
          0.213f - 0.213f * s,
          0.715f - 0.715f * s,
          0.072f + 0.928f * s,
          0,
          0,
          0,
          0,
          0,
          1,
          0};
}

std::array<float, 20> HueRotate(float degrees) {
  const float c = std::cos(degrees * static_cast<float>(std::numbers::pi) / 180);
  const float s = std::sin(degrees * static_cast<float>(std::numbers::pi) / 180);
  return {0.213f + c * 0.787f - s * 0.213f,
          0.715f - c * 0.715f - s * 0.715f,
          0.072f - c * 0.072f + s * 0.928f,
          0,
          0,
          0.213f - c * 0.213f + s * 0.143f,
          0.715f + c * 0.285f + s * 0.140f,
          0.072f - c * 0.072f - s * 0.283f,
          0,
          0,
          0.213f - c * 0.213f - s * 0.787f,
          0.715f - c * 0.715f + s * 0.715f,
          0.072f + c * 0.928f + s * 0.072f,
          0,
          0,
          0,
          0,
          0,
          1,
          0};
}

// feColorMatrix scenes rendered by rsvg-convert and resvg against the colour image filter over
// the same pixels. The renderers write unpremultiplied 8-bit PNGs, so values are rounded twice
// on their side.
TEST(ColorImageFilterTest, FeColorMatrixScenesMatchRsvgAndResvg) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  const bool resvg = ResvgAvailable();
  if (!resvg)
    std::printf("resvg-js is not installed (tools/install-deps.sh): comparing with rsvg-convert only\n");
  struct Row {
    std::string type;
    std::string values;
    std::array<float, 20> matrix;
  };
  const std::vector<Row> rows = {
      {"matrix",
       "0.5 0.3 0 0 0.1 0 1 0 0 0 0.2 0 0.8 0 0 0 0 0 0.8 0",
       {0.5f, 0.3f, 0, 0, 0.1f, 0, 1, 0, 0, 0, 0.2f, 0, 0.8f, 0, 0, 0, 0, 0, 0.8f, 0}},
      {"saturate", "0.3", Saturate(0.3f)},
      {"saturate", "0", Saturate(0)},
      {"hueRotate", "90", HueRotate(90)},
      {"hueRotate", "200", HueRotate(200)},
      {"luminanceToAlpha", "", {0, 0, 0, 0, 0, 0,       0,       0,       0, 0,
                                0, 0, 0, 0, 0, 0.2125f, 0.7154f, 0.0721f, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type + " " + row.values);
    auto filter = ColorFilter::Matrix(row.matrix.data());
    ASSERT_FALSE(filter->affectsTransparentBlack());
    const auto pixels = DrawFiltered(context, filter);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));
    const std::string svg = FeColorMatrixSvg(row.type, row.values);
    std::vector<std::vector<uint8_t>> oracles = {RenderSvgWithRsvg(svg, kSize, kSize)};
    if (resvg) oracles.push_back(RenderSvgWithResvg(svg, kSize, kSize));
    for (const auto& expected : oracles) EXPECT_LE(Worst(pixels, expected), 3);
  }
}

}  // namespace
}  // namespace vexa
