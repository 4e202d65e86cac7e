#include "vexa/src/core/perlin_noise_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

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
