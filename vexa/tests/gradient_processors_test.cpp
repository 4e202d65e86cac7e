#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/gradient_shader.h"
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

// n opaque colours that differ from their neighbours in every channel.
std::vector<Color> Rainbow(int n) {
  std::vector<Color> colors;
  for (int i = 0; i < n; ++i) {
    colors.push_back({static_cast<float>((i * 7) % 11) / 10.0f, static_cast<float>((i * 3) % 5) / 4.0f,
                      static_cast<float>((i * 5 + 2) % 7) / 6.0f, 1.0f});
  }
  return colors;
}

std::vector<float> Even(int n) {
  std::vector<float> positions;
  for (int i = 0; i < n; ++i) positions.push_back(static_cast<float>(i) / static_cast<float>(n - 1));
  return positions;
}

// n colours with a hard stop at every second pair: positions 0, a, a, b, b, ..., 1.
std::vector<float> HardStops(int n) {
  std::vector<float> positions;
  const int steps = n / 2;
  for (int i = 0; i < n; ++i)
    positions.push_back(static_cast<float>((i + 1) / 2) / static_cast<float>(steps));
  return positions;
}

void ExpectColorNear(const Color& a, const Color& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.red, b.red, tolerance);
  EXPECT_NEAR(a.green, b.green, tolerance);
  EXPECT_NEAR(a.blue, b.blue, tolerance);
  EXPECT_NEAR(a.alpha, b.alpha, tolerance);
}

// The effect a gradient shader makes for its stops, destroyed at the end of the scope.
struct GradientProcessor {
  explicit GradientProcessor(FragmentProcessor* processor) : processor(processor) {}
  ~GradientProcessor() {
    if (processor != nullptr) processor->~FragmentProcessor();
  }
  const ClampedGradientEffect* effect() const {
    return dynamic_cast<const ClampedGradientEffect*>(processor);
  }
  FragmentProcessor* processor;
};

FragmentProcessor* MakeProcessor(Context* context, const std::shared_ptr<Shader>& shader) {
  FPArgs args;
  args.context = context;
  return shader->asFragmentProcessor(args, nullptr, nullptr);
}

TEST(GradientProcessorTest, StopCountsPickTheColorizer) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  struct Row {
    const char* name;
    std::vector<float> positions;
    const char* colorizer;
    int intervals;  // for the unrolled colorizer
  };
  const Row rows[] = {
      {"2 stops", Even(2), "SingleIntervalGradientColorizer", 0},
      {"3 stops", Even(3), "DualIntervalGradientColorizer", 0},
      {"4 stops, middle hard stop", {0, 0.5f, 0.5f, 1}, "DualIntervalGradientColorizer", 0},
      {"4 stops", Even(4), "UnrolledBinaryGradientColorizer", 3},
      {"9 stops", Even(9), "UnrolledBinaryGradientColorizer", 8},
      {"10 stops", Even(10), "TextureGradientColorizer", 0},
      {"16 stops, 7 hard stops", HardStops(16), "UnrolledBinaryGradientColorizer", 8},
      {"17 stops", Even(17), "TextureGradientColorizer", 0},
      {"20 stops", Even(20), "TextureGradientColorizer", 0},
      {"hard stop at the start", {0, 0, 1}, "SingleIntervalGradientColorizer", 0},
      {"hard stops at both ends", {0, 0, 0.5f, 1, 1}, "DualIntervalGradientColorizer", 0},
      {"inner stops completed to four", {0.2f, 0.8f}, "UnrolledBinaryGradientColorizer", 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto colors = Rainbow(static_cast<int>(row.positions.size()));
    auto shader = Shader::MakeLinearGradient({0, 0}, {10, 0}, colors, row.positions);
    ASSERT_NE(shader, nullptr);
    GradientProcessor made(MakeProcessor(scope.context(), shader));
    ASSERT_NE(made.effect(), nullptr);
    EXPECT_EQ(made.effect()->colorizer()->name(), row.colorizer);
    EXPECT_EQ(made.effect()->layout()->name(), "LinearGradientLayout");
    if (row.intervals > 0) {
      EXPECT_EQ(
          static_cast<const UnrolledBinaryGradientColorizer*>(made.effect()->colorizer())->intervalCount(),
          row.intervals);
    }
    // The border colours are the first and last of the whole list, dropped hard stops included.
    ExpectColorNear(made.effect()->leftBorderColor(), colors.front());
    ExpectColorNear(made.effect()->rightBorderColor(), colors.back());
  }
  // A hard stop at the start: the single interval runs from the second colour to the third.
  const auto colors = Rainbow(3);
  GradientProcessor made(
      MakeProcessor(scope.context(), Shader::MakeLinearGradient({0, 0}, {10, 0}, colors, {0, 0, 1})));
  const auto* single = static_cast<const SingleIntervalGradientColorizer*>(made.effect()->colorizer());
  ExpectColorNear(single->start(), colors[1]);
  ExpectColorNear(single->end(), colors[2]);
}

TEST(GradientProcessorTest, UnrolledColorizerAcceptsAtMostEightIntervals) {
  BlockAllocator allocator(4096);
  const float step = 1.0f / 4096.0f;
  struct Row {
    const char* name;
    std::vector<float> positions;
    int intervals;  // 0: refused
  };
  const Row rows[] = {
      {"16 stops alternating with hard stops", HardStops(16), 8},
      {"9 distinct stops", Even(9), 8},
      {"10 distinct stops", Even(10), 0},
      {"8 intervals and a trailing hard stop",
       [] {
         auto p = Even(9);
         p.push_back(1);
         return p;
       }(),
       0},
      {"17 stops", Even(17), 0},
      {"one middle hard stop", {0, 0.5f, 0.5f, 1}, 2},
      {"three intervals", {0, 0.3f, 0.6f, 1}, 3},
      {"a pair exactly 1/4096 apart", {0, 0.5f, 0.5f + step, 1}, 2},
      {"a pair just over 1/4096 apart", {0, 0.5f, 0.5f + 1.5f * step, 1}, 3},
      {"no interval at all", {0.5f, 0.5f}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int count = static_cast<int>(row.positions.size());
    const auto colors = Rainbow(count);
    auto* colorizer =
        UnrolledBinaryGradientColorizer::Make(&allocator, colors.data(), row.positions.data(), count);
    if (row.intervals == 0) {
      EXPECT_EQ(colorizer, nullptr);
      continue;
    }
    ASSERT_NE(colorizer, nullptr);
    EXPECT_EQ(colorizer->intervalCount(), row.intervals);
    // Inside every interval the colour is the stops' linear interpolation; a t at or past the last
    // threshold keeps the last interval.
    for (int i = 0; i + 1 < count; ++i) {
      const float t0 = row.positions[i];
      const float t1 = row.positions[i + 1];
      if (t1 - t0 <= step) continue;
      const float t = t0 + 0.3f * (t1 - t0);
      const auto& c0 = colors[i];
      const auto& c1 = colors[i + 1];
      ExpectColorNear(colorizer->colorAt(t),
                      {c0.red + 0.3f * (c1.red - c0.red), c0.green + 0.3f * (c1.green - c0.green),
                       c0.blue + 0.3f * (c1.blue - c0.blue), 1},
                      1e-4f);
    }
    ExpectColorNear(colorizer->colorAt(1.0f), colors.back(), 1e-4f);
    colorizer->~UnrolledBinaryGradientColorizer();
  }
}

TEST(GradientProcessorTest, DualIntervalsMeetOrJumpAtTheThreshold) {
  BlockAllocator allocator(1024);
  const Color c0 = {1, 0, 0, 1}, c1 = {0, 1, 0, 1}, c2 = {0, 0, 1, 1}, c3 = {1, 1, 1, 0};
  auto* continuous = DualIntervalGradientColorizer::Make(&allocator, c0, c1, c1, c2, 0.25f);
  ExpectColorNear(continuous->colorAt(0.25f), c1);
  ExpectColorNear(continuous->colorAt(0.2499f), c1, 1e-3f);
  ExpectColorNear(continuous->colorAt(0.0f), c0);
  ExpectColorNear(continuous->colorAt(1.0f), c2);
  auto* jump = DualIntervalGradientColorizer::Make(&allocator, c0, c1, c2, c3, 0.5f);
  ExpectColorNear(jump->colorAt(0.4999f), c1, 1e-3f);
  ExpectColorNear(jump->colorAt(0.5f), c2);
  ExpectColorNear(jump->colorAt(1.0f), c3);
  continuous->~DualIntervalGradientColorizer();
  jump->~DualIntervalGradientColorizer();
}

// Every program variant of the gradient processors compiles on Mesa and passes glslangValidator
// as GLSL ES 3.00; keys differ exactly where the text does.
TEST(GradientProcessorTest, EveryVariantCompilesAndKeysFollowTheText) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  BlockAllocator allocator(64 * 1024);
  Matrix perspective;
  perspective.setAll(0.02f, 0, -0.5f, 0, 0.02f, -0.5f, 0.001f, 0, 1);
  const Matrix affine = Matrix::MakeScale(0.05f);
  // The colour table must exist for the texture colorizer's sampler: a first draw uploads it.
  const auto tableColors = Rainbow(20);
  const auto tablePositions = Even(20);
  auto table = context->globalCache()->getGradient(tableColors.data(), tablePositions.data(), 20);
  ASSERT_NE(table, nullptr);
  context->flushAndSubmit(true);

  using LayoutMaker = std::function<FragmentProcessor*(const Matrix&)>;
  const std::pair<const char*, LayoutMaker> layouts[] = {
      {"linear", [&](const Matrix& m) { return LinearGradientLayout::Make(&allocator, m); }},
      {"radial", [&](const Matrix& m) { return RadialGradientLayout::Make(&allocator, m); }},
      {"diamond", [&](const Matrix& m) { return DiamondGradientLayout::Make(&allocator, m); }},
      {"conic", [&](const Matrix& m) { return ConicGradientLayout::Make(&allocator, m, -0.25f, 1.5f); }},
  };
  using ColorizerMaker = std::function<FragmentProcessor*()>;
  std::vector<std::pair<std::string, ColorizerMaker>> colorizers = {
      {"single",
       [&] {
         return SingleIntervalGradientColorizer::Make(&allocator, {1, 0, 0, 1}, {0, 0, 1, 1});
       }},
      {"dual",
       [&] {
         return DualIntervalGradientColorizer::Make(&allocator, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1},
                                                    {0, 0, 1, 1}, 0.4f);
       }},
      {"texture", [&] { return TextureGradientColorizer::Make(&allocator, table); }},
  };
  for (int intervals = 1; intervals <= 8; ++intervals) {
    colorizers.push_back({"unrolled " + std::to_string(intervals), [&allocator, intervals] {
                            const auto colors = Rainbow(intervals + 1);
                            const auto positions = Even(intervals + 1);
                            return UnrolledBinaryGradientColorizer::Make(&allocator, colors.data(),
                                                                         positions.data(), intervals + 1);
                          }});
  }
  std::vector<std::pair<std::string, BytesKey>> keys;
  auto check = [&](const std::string& name, FragmentProcessor* layout, FragmentProcessor* colorizer) {
    SCOPED_TRACE(name);
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(colorizer, nullptr);
    auto* effect = ClampedGradientEffect::Make(&allocator, colorizer, layout, {1, 0, 0, 1}, {0, 0, 1, 1});
    ASSERT_NE(effect, nullptr);
    std::string fragment;
    EXPECT_TRUE(CheckProcessorProgram(context, {effect}, &fragment));
    BytesKey key;
    effect->computeProcessorKey(context, &key);
    for (const auto& [otherName, otherKey] : keys)
      EXPECT_FALSE(otherKey == key) << "same key as " << otherName;
    keys.push_back({name, key});
    effect->~ClampedGradientEffect();
  };
  for (const auto& [layoutName, makeLayout] : layouts) {
    for (const Matrix* matrix : {&affine, static_cast<const Matrix*>(&perspective)}) {
      const std::string name =
          std::string(layoutName) + (matrix == &perspective ? " perspective" : " affine");
      check(name, makeLayout(*matrix), colorizers[0].second());
    }
  }
  for (size_t i = 1; i < colorizers.size(); ++i) {
    check(colorizers[i].first, layouts[0].second(affine), colorizers[i].second());
  }
  // Values that travel as uniforms leave the key alone.
  BytesKey a, b;
  auto* first = ConicGradientLayout::Make(&allocator, affine, 0.1f, 2);
  auto* second = ConicGradientLayout::Make(&allocator, Matrix::MakeTrans(3, 4), -0.7f, 0.5f);
  first->computeProcessorKey(context, &a);
  second->computeProcessorKey(context, &b);
  EXPECT_TRUE(a == b);
  first->~FragmentProcessor();
  second->~FragmentProcessor();
}

// Premultiplied RGBA of an unpremultiplied colour, as 8-bit values.
std::array<int, 4> Premultiplied(const Color& c) {
  auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {channel(c.red * c.alpha), channel(c.green * c.alpha), channel(c.blue * c.alpha), channel(c.alpha)};
}

Color StopColor(const std::vector<Color>& colors, const std::vector<float>& positions, float t) {
  if (t <= positions.front()) return colors.front();
  for (size_t i = 0; i + 1 < positions.size(); ++i) {
    if (t < positions[i + 1]) {
      const float f = (t - positions[i]) / (positions[i + 1] - positions[i]);
      const Color& a = colors[i];
      const Color& b = colors[i + 1];
      return {a.red + f * (b.red - a.red), a.green + f * (b.green - a.green), a.blue + f * (b.blue - a.blue),
              a.alpha + f * (b.alpha - a.alpha)};
    }
  }
  return colors.back();
}

// The largest channel difference between two RGBA images, and where it is, skipping pixels
// `skip` names.
struct Difference {
  int max = 0;
  int x = -1;
  int y = -1;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height,
                   const std::function<bool(int, int)>& skip = {}) {
  Difference result;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (skip && skip(x, y)) continue;
      for (int c = 0; c < 4; ++c) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
        const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        if (d > result.max) result = {d, x, y};
      }
    }
  }
  return result;
}

void DrawGradientRect(const std::shared_ptr<RenderTargetProxy>& target, std::shared_ptr<Shader> shader,
                      float alpha = 1) {
  Paint paint;
  paint.setShader(std::move(shader));
  paint.setAlpha(alpha);
  FillTargetWithPaint(target, paint);
}

// Linear and radial gradients (padded past their ends) against cairo's patterns of the same
// stops, for stop lists that pick each colorizer.
TEST(GradientProcessorTest, LinearAndRadialMatchCairoPatterns) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  struct Stops {
    const char* name;
    std::vector<Color> colors;
    std::vector<float> positions;
    int tolerance;
  };
  auto translucent = Rainbow(3);
  translucent[0].alpha = 0.25f;
  translucent[2].alpha = 0.6f;
  const Stops stopLists[] = {
      {"2 stops", Rainbow(2), Even(2), 2},
      {"3 translucent stops", translucent, {0, 0.3f, 1}, 2},
      {"4 stops, middle hard stop", Rainbow(4), {0, 0.5f, 0.5f, 1}, 2},
      {"9 stops", Rainbow(9), Even(9), 2},
      {"16 stops, hard stops", Rainbow(16), HardStops(16), 2},
      // The 256-texel table stands between: at the stops, where the colour's slope changes
      // within one texel, its interpolation shows.
      {"17 stops", Rainbow(17), Even(17), 10},
      {"20 stops", Rainbow(20), Even(20), 10},
  };
  struct Geometry {
    const char* name;
    std::function<std::shared_ptr<Shader>(const Stops&)> shader;
    std::function<cairo_pattern_t*()> pattern;
    // t at a pixel centre and the change of t over one pixel at most.
    std::function<float(float, float)> t;
    float tPerPixel;
  };
  const Geometry geometries[] = {
      {"linear",
       [](const Stops& s) {
         return Shader::MakeLinearGradient({9.5f, 12}, {50, 47.25f}, s.colors, s.positions);
       },
       [] { return cairo_pattern_create_linear(9.5, 12, 50, 47.25); },
       [](float x, float y) {
         const float dx = 50 - 9.5f, dy = 47.25f - 12;
         return ((x - 9.5f) * dx + (y - 12) * dy) / (dx * dx + dy * dy);
       },
       1.0f / 53.6f},
      {"radial",
       [](const Stops& s) {
         return Shader::MakeRadialGradient({30.25f, 28.5f}, 23, s.colors, s.positions);
       },
       [] { return cairo_pattern_create_radial(30.25, 28.5, 0, 30.25, 28.5, 23); },
       [](float x, float y) { return std::hypot(x - 30.25f, y - 28.5f) / 23; }, 1.0f / 23},
  };
  for (const auto& geometry : geometries) {
    for (const auto& stops : stopLists) {
      SCOPED_TRACE(std::string(geometry.name) + " " + stops.name);
      GPUCase gpuCase;
      gpuCase.name = std::string(geometry.name) + " gradient " + stops.name;
      gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
        DrawGradientRect(target, geometry.shader(stops));
      };
      gpuCase.drawCairo = [&](cairo_t* cr) {
        auto* pattern = geometry.pattern();
        for (size_t i = 0; i < stops.colors.size(); ++i) {
          const auto& c = stops.colors[i];
          cairo_pattern_add_color_stop_rgba(pattern, stops.positions[i], c.red, c.green, c.blue, c.alpha);
        }
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
      };
      const auto gpu = RenderGPUCase(scope, gpuCase);
      const auto cairo = RenderCairoCase(gpuCase, CAIRO_ANTIALIAS_NONE);
      ASSERT_EQ(gpu.size(), cairo.size());
      // Pixels next to a hard stop may take either side's colour.
      std::vector<float> hardStops;
      for (size_t i = 0; i + 1 < stops.positions.size(); ++i) {
        if (stops.positions[i] == stops.positions[i + 1]) hardStops.push_back(stops.positions[i]);
      }
      const auto diff = Compare(gpu, cairo, gpuCase.width, gpuCase.height, [&](int x, int y) {
        const float t = geometry.t(x + 0.5f, y + 0.5f);
        return std::any_of(hardStops.begin(), hardStops.end(),
                           [&](float h) { return std::fabs(t - h) < geometry.tPerPixel; });
      });
      EXPECT_LE(diff.max, stops.tolerance) << "at (" << diff.x << ", " << diff.y << ")";
    }
  }
}

// Conic and diamond gradients against their formulas evaluated at pixel centres on the CPU:
// conic t = (turn fraction of the direction from the centre + bias) * scale, diamond t =
// (|dx| + |dy|) / half diagonal; clamped to the end colours, premultiplied, times the paint alpha.
TEST(GradientProcessorTest, ConicAndDiamondMatchTheirFormulas) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const float cx = 30.3f, cy = 33.7f;
  auto translucent = Rainbow(5);
  translucent[1].alpha = 0.5f;
  const std::vector<float> positions = {0, 0.2f, 0.45f, 0.8f, 1};
  struct Row {
    const char* name;
    std::shared_ptr<Shader> shader;
    std::function<float(float, float)> t;  // of the offset from the centre
    float alpha;
  };
  const float start = 30, end = 300;
  const Row rows[] = {
      {"conic", Shader::MakeConicGradient({cx, cy}, start, end, translucent, positions),
       [&](float dx, float dy) {
         const float turn = std::atan2(-dy, -dx) * 0.15915494309189535f + 0.5f;
         return (turn - start / 360) / (end / 360 - start / 360);
       },
       1},
      {"diamond", Shader::MakeDiamondGradient({cx, cy}, 22, translucent, positions),
       [](float dx, float dy) { return (std::fabs(dx) + std::fabs(dy)) / 22; }, 0.75f},
      {"diamond, two stops", Shader::MakeDiamondGradient({cx, cy}, 40, Rainbow(2), {}),
       [](float dx, float dy) { return (std::fabs(dx) + std::fabs(dy)) / 40; }, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.shader, nullptr);
    GradientInfo info;
    row.shader->asGradient(&info);
    GPUCase gpuCase;
    gpuCase.name = row.name;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      DrawGradientRect(target, row.shader, row.alpha);
    };
    const auto gpu = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(gpu.size(), static_cast<size_t>(gpuCase.width * gpuCase.height * 4));
    std::vector<uint8_t> expected(gpu.size());
    std::vector<bool> nearJump(gpu.size() / 4, false);
    for (int y = 0; y < gpuCase.height; ++y) {
      for (int x = 0; x < gpuCase.width; ++x) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float t = row.t(dx, dy);
        Color c = t <= 0   ? info.colors.front()
                  : t >= 1 ? info.colors.back()
                           : StopColor(info.colors, info.positions, t);
        c.alpha *= row.alpha;
        const auto p = Premultiplied(c);
        std::copy(p.begin(), p.end(), expected.begin() + (y * gpuCase.width + x) * 4);
        // The conic's seam (on the positive x axis) is a jump: its neighbours may fall either side.
        nearJump[y * gpuCase.width + x] = std::fabs(dy) < 1.5f && dx > 0;
      }
    }
    const auto diff = Compare(gpu, expected, gpuCase.width, gpuCase.height,
                              [&](int x, int y) { return nearJump[y * gpuCase.width + x]; });
    EXPECT_LE(diff.max, 2) << "at (" << diff.x << ", " << diff.y << ")";
  }
}

}  // namespace
}  // namespace vexa
