#include "vexa/src/gpu/gradient_table_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "vexa/src/core/pixel_buffer.h"

namespace vexa {
namespace {

using Pixel = std::array<int, 4>;

std::vector<Pixel> Table(const std::vector<Color>& colors, const std::vector<float>& positions) {
  GradientTableGenerator generator(colors.data(), positions.data(), colors.size());
  EXPECT_FALSE(generator.isAlphaOnly());
  EXPECT_EQ(generator.width(), 256);
  EXPECT_EQ(generator.height(), 1);
  auto buffer = std::static_pointer_cast<PixelBuffer>(generator.onMakeBuffer(false));
  std::vector<Pixel> pixels;
  if (buffer == nullptr) return pixels;
  auto* bytes = static_cast<const uint8_t*>(buffer->lockPixels());
  for (int i = 0; i < 256; ++i)
    pixels.push_back({bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]});
  buffer->unlockPixels();
  return pixels;
}

// The table by the same stepping in double precision, for comparison.
Pixel Expected(const Color& from, const Color& to, int index, int start, int end) {
  double t = static_cast<double>(index - start) / (end - start);
  auto channel = [&](float a, float b) {
    double v = (a + (b - a) * t) * 255.0;
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
  };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue),
          channel(from.alpha, to.alpha)};
}

TEST(GradientTableGeneratorTest, StopsSpreadOverTheRow) {
  const Color red = {1, 0, 0, 1};
  const Color blue = {0, 0, 1, 1};
  const Color green = {0, 1, 0, 0.5f};
  auto two = Table({red, blue}, {0, 1});
  ASSERT_EQ(two.size(), 256u);
  EXPECT_EQ(two[0], (Pixel{255, 0, 0, 255}));
  for (int i = 0; i < 256; ++i) {
    Pixel want = Expected(red, blue, i, 0, 255);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(two[i][k], want[k], 1) << i;
  }

  // A zero-length segment writes nothing; the shared pixel takes the later stop's colour.
  auto hard = Table({red, green, blue, red}, {0, 0.5f, 0.5f, 1});
  EXPECT_EQ(hard[128], (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(hard[127][0], Expected(red, green, 127, 0, 128)[0]);

  // Pixels past the last stop stay transparent black; fewer than two stops leave all zeros.
  auto half = Table({red, blue}, {0, 0.25f});
  EXPECT_EQ(half[64], (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(half[65], (Pixel{0, 0, 0, 0}));
  auto one = Table({red}, {0});
  EXPECT_EQ(one[0], (Pixel{0, 0, 0, 0}));

  // Components outside 0..1 saturate.
  auto bright = Table({{2, -1, 0.5f, 1}, {2, -1, 0.5f, 1}}, {0, 1});
  EXPECT_EQ(bright[10], (Pixel{255, 0, 127, 255}));
}

TEST(GradientTableGeneratorTest, PositionsOutsideTheRowStayInsideIt) {
  const Color red = {1, 0, 0, 1};
  const Color blue = {0, 0, 1, 1};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> positions;
    Pixel first;  // a stop held at 0 hands the whole row to the segment after it
    Pixel last;
  };
  std::vector<Case> cases = {
      {"negative middle stop", {0, -0.5f, 1}, {0, 0, 255, 255}, {0, 0, 255, 255}},
      {"not a number", {0, nan, 1}, {0, 0, 255, 255}, {0, 0, 255, 255}},
      {"beyond the end", {0, 4, 1e30f}, {255, 0, 0, 255}, {0, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = Table({red, blue, blue}, c.positions);
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table.front(), c.first);
    EXPECT_EQ(table.back(), c.last);
  }
}

}  // namespace
}  // namespace vexa
