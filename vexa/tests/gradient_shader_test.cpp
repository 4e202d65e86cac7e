#include "vexa/src/core/gradient_shader.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/color_shader.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/clamped_gradient_effect.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gradient_colorizer.h"
#include "vexa/src/gpu/gradient_layout.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/unrolled_binary_gradient_colorizer.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/shader_text_check.h"

namespace vexa {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Color kRed = {1, 0, 0, 1};
const Color kGreen = {0, 1, 0, 1};
const Color kBlue = {0, 0, 1, 1};

void ExpectPoint(const Point& p, float x, float y) {
  EXPECT_NEAR(p.x, x, 1e-3f);
  EXPECT_NEAR(p.y, y, 1e-3f);
}

// Invalid input gives null; degenerate geometry or one colour gives a colour shader of the
// colour the kind falls back to.
TEST(GradientShaderTest, FactoriesRejectHostileInputAndFallBackToAColour) {
  const std::vector<Color> two = {kRed, kBlue};
  const std::vector<Color> three = {kRed, kGreen, kBlue};
  using Factory = std::function<std::shared_ptr<Shader>()>;
  struct Row {
    const char* name;
    Factory make;
    bool isNull;
    Color fallback;  // checked when not null: the colour shader's colour
  };
  const Row rows[] = {
      {"no colours",
       [] {
         return Shader::MakeLinearGradient({0, 0}, {1, 0}, {}, {});
       },
       true,
       {}},
      {"fewer positions than colours",
       [&] {
         return Shader::MakeLinearGradient({0, 0}, {9, 0}, three, {0, 1});
       },
       true,
       {}},
      {"more positions than colours",
       [&] {
         return Shader::MakeRadialGradient({0, 0}, 5, two, {0, 0.5f, 1});
       },
       true,
       {}},
      {"NaN position",
       [&] {
         return Shader::MakeConicGradient({0, 0}, 0, 90, two, {0, kNaN});
       },
       true,
       {}},
      {"NaN colour",
       [&] {
         return Shader::MakeDiamondGradient({0, 0}, 5, {kRed, {kNaN, 0, 0, 1}}, {});
       },
       true,
       {}},
      {"infinite point",
       [&] {
         return Shader::MakeLinearGradient({kInf, 0}, {1, 0}, two, {});
       },
       true,
       {}},
      {"overflowing length",
       [&] {
         return Shader::MakeLinearGradient({-3e38f, 0}, {3e38f, 0}, two, {});
       },
       true,
       {}},
      {"NaN radius",
       [&] {
         return Shader::MakeRadialGradient({0, 0}, kNaN, two, {});
       },
       true,
       {}},
      {"negative radius",
       [&] {
         return Shader::MakeRadialGradient({0, 0}, -1, two, {});
       },
       true,
       {}},
      {"NaN centre",
       [&] {
         return Shader::MakeRadialGradient({kNaN, 0}, 1, two, {});
       },
       true,
       {}},
      {"NaN angle",
       [&] {
         return Shader::MakeConicGradient({0, 0}, kNaN, 90, two, {});
       },
       true,
       {}},
      {"infinite angle",
       [&] {
         return Shader::MakeConicGradient({0, 0}, 0, kInf, two, {});
       },
       true,
       {}},
      {"NaN half diagonal",
       [&] {
         return Shader::MakeDiamondGradient({0, 0}, kNaN, two, {});
       },
       true,
       {}},
      {"negative half diagonal",
       [&] {
         return Shader::MakeDiamondGradient({0, 0}, -2, two, {});
       },
       true,
       {}},
      {"one colour",
       [] {
         return Shader::MakeRadialGradient({0, 0}, 5, {kGreen}, {});
       },
       false, kGreen},
      {"zero length",
       [&] {
         return Shader::MakeLinearGradient({3, 3}, {3, 3}, two, {});
       },
       false, kRed},
      {"zero radius",
       [&] {
         return Shader::MakeRadialGradient({3, 3}, 0, two, {});
       },
       false, kBlue},
      {"equal angles",
       [&] {
         return Shader::MakeConicGradient({3, 3}, 45, 45, two, {});
       },
       false, kRed},
      {"zero half diagonal",
       [&] {
         return Shader::MakeDiamondGradient({3, 3}, 0, two, {});
       },
       false, kBlue},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto shader = row.make();
    if (row.isNull) {
      EXPECT_EQ(shader, nullptr);
      continue;
    }
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->asGradient(nullptr), GradientType::None);
    Color color;
    ASSERT_TRUE(shader->asColor(&color));
    EXPECT_EQ(color.red, row.fallback.red);
    EXPECT_EQ(color.green, row.fallback.green);
    EXPECT_EQ(color.blue, row.fallback.blue);
  }
}

TEST(GradientShaderTest, DescriptionsGiveTheGeometryBack) {
  const std::vector<Color> two = {kRed, kBlue};
  GradientInfo info;
  auto linear = Shader::MakeLinearGradient({0, 0}, {100, 0}, two, {});
  ASSERT_EQ(linear->asGradient(&info), GradientType::Linear);
  ExpectPoint(info.points[0], 0, 0);
  ExpectPoint(info.points[1], 100, 0);
  EXPECT_EQ(linear->type(), 5);
  EXPECT_TRUE(linear->isOpaque());
  EXPECT_TRUE(linear->isEqual(*linear));
  EXPECT_FALSE(linear->isEqual(*Shader::MakeLinearGradient({0, 0}, {100, 0}, two, {})));

  auto slanted = Shader::MakeLinearGradient({10, 20}, {40, -20}, two, {});
  ASSERT_EQ(slanted->asGradient(&info), GradientType::Linear);
  ExpectPoint(info.points[0], 10, 20);
  ExpectPoint(info.points[1], 40, -20);

  auto radial = Shader::MakeRadialGradient({7, 8}, 12, two, {});
  ASSERT_EQ(radial->asGradient(&info), GradientType::Radial);
  ExpectPoint(info.points[0], 7, 8);
  EXPECT_NEAR(info.radiuses[0], 12, 1e-3f);

  auto conic = Shader::MakeConicGradient({5, 6}, 90, 450, two, {});
  ASSERT_EQ(conic->asGradient(&info), GradientType::Conic);
  ExpectPoint(info.points[0], 5, 6);
  EXPECT_NEAR(info.radiuses[0], 90, 1e-3f);
  EXPECT_NEAR(info.radiuses[1], 450, 1e-3f);

  auto diamond = Shader::MakeDiamondGradient({10, 10}, 5, {kRed, {0, 0, 1, 0.5f}}, {});
  ASSERT_EQ(diamond->asGradient(&info), GradientType::Diamond);
  ExpectPoint(info.points[0], 10, 10);
  EXPECT_NEAR(info.radiuses[0], 5, 1e-3f);
  EXPECT_FALSE(diamond->isOpaque());

  // Stops are completed to run from 0 to 1 and clamped to never go back.
  auto inner = Shader::MakeLinearGradient({0, 0}, {1, 0}, two, {0.2f, 0.8f});
  inner->asGradient(&info);
  EXPECT_EQ(info.positions, (std::vector<float>{0, 0.2f, 0.8f, 1}));
  ASSERT_EQ(info.colors.size(), 4u);
  EXPECT_EQ(info.colors[0].red, 1);
  EXPECT_EQ(info.colors[3].blue, 1);
  auto backwards =
      Shader::MakeLinearGradient({0, 0}, {1, 0}, std::vector<Color>{kRed, kGreen, kBlue}, {0, 0.7f, 0.4f});
  backwards->asGradient(&info);
  EXPECT_EQ(info.positions, (std::vector<float>{0, 0.7f, 0.7f, 1}));
  auto even = Shader::MakeLinearGradient({0, 0}, {1, 0}, std::vector<Color>(5, kGreen), {});
  even->asGradient(&info);
  EXPECT_EQ(info.positions, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
}

TEST(ColorShaderTest, EqualityOpacityAndTransforms) {
  auto red = Shader::MakeColorShader(kRed);
  EXPECT_TRUE(red->isOpaque());
  EXPECT_FALSE(Shader::MakeColorShader({1, 0, 0, 0.5f})->isOpaque());
  EXPECT_TRUE(red->isEqual(*Shader::MakeColorShader(kRed)));
  EXPECT_FALSE(red->isEqual(*Shader::MakeColorShader(kBlue)));
  EXPECT_FALSE(red->isEqual(*Shader::MakeLinearGradient({0, 0}, {1, 0}, {kRed, kRed}, {})));
  EXPECT_EQ(red->makeWithMatrix(Matrix::MakeScale(3)), red);
}

}  // namespace
}  // namespace vexa
