#include "vexa/src/core/perlin_noise_shader.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/blend_shader.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/perlin_noise_fragment_processor.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/shader_text_check.h"
#include "vexa/tests/svg_oracles.h"

namespace vexa {
namespace {

TEST(PerlinNoiseShaderTest, FactoriesRefuseInvalidParametersAndCapOctaves) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(PerlinNoiseShader::MakeFractalNoise(0.1f, 0.1f, 0, 1), nullptr);
  EXPECT_EQ(PerlinNoiseShader::MakeTurbulence(0.1f, 0.1f, -3, 1), nullptr);
  EXPECT_EQ(PerlinNoiseShader::MakeFractalNoise(0, 0.1f, 2, 1), nullptr);
  EXPECT_EQ(PerlinNoiseShader::MakeFractalNoise(0.1f, -1, 2, 1), nullptr);
  EXPECT_EQ(PerlinNoiseShader::MakeFractalNoise(kNaN, 0.1f, 2, 1), nullptr);
  EXPECT_EQ(PerlinNoiseShader::MakeTurbulence(0.1f, 0.1f, 2, kInf), nullptr);
  auto capped = PerlinNoiseShader::MakeFractalNoise(0.1f, 0.1f, 1000, 1);
  ASSERT_NE(capped, nullptr);
  EXPECT_EQ(static_cast<const PerlinNoiseShader&>(*capped).numOctaves(), 255);
  auto fractal = PerlinNoiseShader::MakeFractalNoise(0.1f, 0.2f, 3, 4);
  auto turbulence = PerlinNoiseShader::MakeTurbulence(0.1f, 0.2f, 3, 4);
  EXPECT_EQ(fractal->type(), 6);
  EXPECT_TRUE(fractal->isEqual(*PerlinNoiseShader::MakeFractalNoise(0.1f, 0.2f, 3, 4)));
  EXPECT_FALSE(fractal->isEqual(*turbulence));
  EXPECT_FALSE(fractal->isEqual(*Shader::MakeColorShader({1, 0, 0, 1})));
}

TEST(PerlinNoiseShaderTest, SeedsAreNormalisedAndHugeSeedsClamped) {
  struct Row {
    float seed;
    int32_t normalised;
  };
  // Seeds at or below 0 fold to -(s mod 2147483646) + 1; seeds past int32 are clamped first.
  const Row rows[] = {
      {0, 1}, {-1, 2}, {2.7f, 2}, {-2.7f, 3}, {1e20f, 2147483646}, {-1e20f, 3}, {2147483646.0f, 2147483646}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seed);
    PerlinNoisePaintingData data(0.1f, 0.1f);
    data.init(row.seed);
    PerlinNoisePaintingData again(0.1f, 0.1f);
    again.init(row.seed);
    EXPECT_EQ(std::memcmp(data.noise, again.noise, sizeof(data.noise)), 0);
    // The tables equal those of the normalised seed.
    PerlinNoisePaintingData fromNormalised(0.1f, 0.1f);
    fromNormalised.init(static_cast<float>(row.normalised));
    EXPECT_EQ(std::memcmp(data.latticeSelector, fromNormalised.latticeSelector, 256), 0);
  }
}

TEST(PerlinNoiseShaderTest, StitchingPicksTheCloserWholeFrequency) {
  PerlinNoisePaintingData data(0.013f, 0.005f);
  data.stitch(100, 100);
  EXPECT_FLOAT_EQ(data.baseFrequency[0], 0.01f);
  EXPECT_EQ(data.stitchData[0], 1);
  EXPECT_EQ(data.stitchData[1], 4097);
  // Below one period per tile lo is 0: hi is taken.
  EXPECT_FLOAT_EQ(data.baseFrequency[1], 0.01f);
  EXPECT_EQ(data.stitchData[2], 1);
  // Every gradient is a unit vector.
  PerlinNoisePaintingData tables(0.1f, 0.1f);
  tables.init(7);
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 256; ++i) {
      const double gx = tables.noise[c][i][0] / 32767.5 - 1;
      const double gy = tables.noise[c][i][1] / 32767.5 - 1;
      EXPECT_NEAR(std::hypot(gx, gy), 1.0, 1e-3);
    }
  }
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// Every program variant (type, stitching, octave count) compiles on Mesa and under
// glslangValidator, and the key separates exactly those.
TEST(PerlinNoiseProcessorTest, EveryVariantCompilesWithItsOwnKey) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  BlockAllocator allocator(16 * 1024);
  std::vector<PerlinNoiseFragmentProcessor*> processors;
  for (int type : {0, 1}) {
    for (bool stitch : {false, true}) {
      for (int octaves : {0, 1, 4}) {
        auto data = std::make_unique<PerlinNoisePaintingData>(0.05f, 0.07f);
        data->init(3);
        if (stitch) data->stitch(64, 64);
        processors.push_back(PerlinNoiseFragmentProcessor::Make(&allocator, context, type, octaves, stitch,
                                                                std::move(data), nullptr));
        ASSERT_NE(processors.back(), nullptr);
      }
    }
  }
  // The tables are uploaded by a flush.
  context->flushAndSubmit(true);
  std::vector<BytesKey> keys;
  for (auto* processor : processors) {
    EXPECT_TRUE(CheckProcessorProgram(context, {processor}));
    BytesKey key;
    processor->computeProcessorKey(context, &key);
    for (const auto& other : keys) EXPECT_FALSE(other == key);
    keys.push_back(key);
  }
  for (auto* processor : processors) processor->~PerlinNoiseFragmentProcessor();
  EXPECT_EQ(PerlinNoiseFragmentProcessor::Make(&allocator, context, 0, 1, false, nullptr, nullptr), nullptr);
}

// Both noise types drawn through a paint give premultiplied colours that vary over the area.
TEST(PerlinNoiseProcessorTest, NoiseShadersDrawVaryingPremultipliedColours) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  for (auto shader : {PerlinNoiseShader::MakeFractalNoise(0.1f, 0.1f, 2, 2),
                      PerlinNoiseShader::MakeTurbulence(0.1f, 0.1f, 2, 2)}) {
    GPUCase gpuCase;
    gpuCase.name = "noise";
    gpuCase.width = gpuCase.height = 16;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      Paint paint;
      paint.setShader(shader);
      FillTargetWithPaint(target, paint);
    };
    const auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
    bool varies = false;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      for (int c = 0; c < 3; ++c) EXPECT_LE(pixels[i + c], pixels[i + 3]);
      if (pixels[i + 3] != pixels[3]) varies = true;
    }
    EXPECT_TRUE(varies);
  }
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

std::string TurbulenceSvg(const std::string& type, const std::string& frequency, bool stitch, int width,
                          int height) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\"><filter id=\"f\" x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
         "\" filterUnits=\"userSpaceOnUse\" color-interpolation-filters=\"sRGB\"><feTurbulence type=\"" +
         type + "\" baseFrequency=\"" + frequency + "\" numOctaves=\"3\" seed=\"3\"" +
         (stitch ? " stitchTiles=\"stitch\"" : "") + "/></filter><rect width=\"" + w + "\" height=\"" + h +
         "\" filter=\"url(#f)\"/></svg>";
}

// The shader drawn over a width x height target, sampled at the pixel corners as the reference
// algorithm does.
std::vector<uint8_t> DrawNoise(ScopedTestContext& scope, const std::shared_ptr<Shader>& noise, int width,
                               int height) {
  GPUCase gpuCase;
  gpuCase.name = "feTurbulence";
  gpuCase.width = width;
  gpuCase.height = height;
  gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
    Paint paint;
    paint.setShader(noise->makeWithMatrix(Matrix::MakeTrans(0.5f, 0.5f)));
    FillTargetWithPaint(target, paint);
  };
  return RenderGPUCase(scope, gpuCase);
}

int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int right,
                    int bottom) {
  int worst = 0;
  for (int y = 0; y < bottom; ++y) {
    for (int x = 0; x < right; ++x) {
      for (int c = 0; c < 4; ++c) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
        worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
      }
    }
  }
  return worst;
}

// feTurbulence scenes (both types, stitched or not) drawn by rsvg-convert and resvg against our
// shader of the same parameters. The renderers write unpremultiplied 8-bit PNGs: premultiplying
// them again loses most where alpha is low, as in turbulence, hence the wider tolerance there.
//
// Stitching: both renderers take the tile origin of each pixel as the pixel itself, so their
// lattice never wraps and their stitched output is their unstitched output at the adjusted
// frequencies. Ours wraps as the reference does, so the pattern repeats with the tile. The two
// agree where no octave wraps: left of and above the last lattice cell of the first octave.
TEST(PerlinNoiseProcessorTest, TurbulenceScenesMatchRsvgAndResvg) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  constexpr int kSize = 64;
  // 0.05 x 0.07 over a 64-pixel tile becomes 3/64 x 5/64.
  const float adjusted[2] = {3.0f / 64, 5.0f / 64};
  const bool resvg = ResvgAvailable();
  if (!resvg)
    std::printf("resvg-js is not installed (tools/install-deps.sh): comparing with rsvg-convert only\n");
  struct Row {
    const char* type;
    bool stitch;
    int tolerance;
  };
  for (const Row row : {Row{"fractalNoise", false, 6}, Row{"turbulence", false, 12},
                        Row{"fractalNoise", true, 6}, Row{"turbulence", true, 12}}) {
    SCOPED_TRACE(std::string(row.type) + (row.stitch ? " stitched" : ""));
    const std::string svg = TurbulenceSvg(row.type, "0.05 0.07", row.stitch, kSize, kSize);
    std::vector<std::vector<uint8_t>> oracles = {RenderSvgWithRsvg(svg, kSize, kSize)};
    if (resvg) oracles.push_back(RenderSvgWithResvg(svg, kSize, kSize));
    const int32_t tile[2] = {kSize, kSize};
    const int32_t* tileSize = row.stitch ? tile : nullptr;
    const bool turbulence = std::string(row.type) == "turbulence";
    auto noise = turbulence ? Shader::MakeTurbulence(0.05f, 0.07f, 3, 3, tileSize)
                            : Shader::MakeFractalNoise(0.05f, 0.07f, 3, 3, tileSize);
    ASSERT_NE(noise, nullptr);
    const auto pixels = DrawNoise(scope, noise, kSize, kSize);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));
    int right = kSize;
    int bottom = kSize;
    if (row.stitch) {
      right = static_cast<int>(std::floor(kSize - 1 / adjusted[0]));
      bottom = static_cast<int>(std::floor(kSize - 1 / adjusted[1]));
      // The renderers' stitched output is their unstitched output at the adjusted frequencies.
      const auto plain =
          RenderSvgWithRsvg(TurbulenceSvg(row.type, "0.046875 0.078125", false, kSize, kSize), kSize, kSize);
      EXPECT_EQ(plain, oracles[0]);
    }
    for (const auto& expected : oracles) {
      ASSERT_EQ(expected.size(), pixels.size());
      EXPECT_LE(WorstDifference(pixels, expected, kSize, right, bottom), row.tolerance);
    }
  }
}

// Stitched noise continues over the tile's edge into its start: past the tile the lattice wraps,
// so the columns of the next tile repeat the first tile's (up to the next tile's last lattice
// cell of the first octave, which the single wrap of the reference leaves unwrapped). Without
// stitching they do not repeat.
TEST(PerlinNoiseProcessorTest, StitchedNoiseContinuesOverTheTileEdge) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  const int32_t tile[2] = {64, 64};
  // 0.05 over 64 pixels becomes 3/64: lattice cells of 64/3 pixels.
  const int repeated = static_cast<int>(std::floor(64 - 64.0 / 3));
  for (bool turbulence : {false, true}) {
    for (bool stitch : {true, false}) {
      SCOPED_TRACE(std::string(turbulence ? "turbulence" : "fractal noise") + (stitch ? " stitched" : ""));
      const int32_t* tileSize = stitch ? tile : nullptr;
      auto noise = turbulence ? Shader::MakeTurbulence(0.05f, 0.07f, 3, 3, tileSize)
                              : Shader::MakeFractalNoise(0.05f, 0.07f, 3, 3, tileSize);
      const auto pixels = DrawNoise(scope, noise, 128, 64);
      ASSERT_EQ(pixels.size(), 128u * 64u * 4u);
      int worst = 0;
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < repeated * 4; ++x) {
          const size_t i = static_cast<size_t>(y) * 128 * 4 + x;
          worst = std::max(worst, std::abs(int{pixels[i]} - int{pixels[i + 64 * 4]}));
        }
      }
      if (stitch) {
        EXPECT_LE(worst, 1);
      } else {
        EXPECT_GT(worst, 16);
      }
    }
  }
}

// The grain helper: fractal noise of frequency 1 / (a * b), 3 octaves, turned by 37 degrees.
TEST(PerlinNoiseProcessorTest, RotatedNoiseIsTheNoiseTurnedBy37Degrees) {
  EXPECT_EQ(MakeRotatedNoiseShader(0, 2, 1), nullptr);
  EXPECT_EQ(MakeRotatedNoiseShader(-1, 2, 1), nullptr);
  EXPECT_EQ(MakeRotatedNoiseShader(2, 2, std::nanf("")), nullptr);
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto rotated = MakeRotatedNoiseShader(2, 5, 7);
  ASSERT_NE(rotated, nullptr);
  Matrix rotation;
  rotation.setRotate(37);
  auto expected = Shader::MakeFractalNoise(0.1f, 0.1f, 3, 7)->makeWithMatrix(rotation);
  EXPECT_EQ(DrawNoise(scope, rotated, 32, 32), DrawNoise(scope, expected, 32, 32));
  EXPECT_NE(DrawNoise(scope, rotated, 32, 32),
            DrawNoise(scope, Shader::MakeFractalNoise(0.1f, 0.1f, 3, 7), 32, 32));
}

}  // namespace
}  // namespace vexa
