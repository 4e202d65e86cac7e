#include "vexa/src/core/perlin_noise_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/perlin_noise_fragment_processor.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/shader_text_check.h"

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
