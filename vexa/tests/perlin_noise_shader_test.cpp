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

namespace vexa {
namespace {

// Premultiplied RGBA rows of rsvg-convert's rendering of an SVG; empty when it fails.
std::vector<uint8_t> RenderWithRsvg(const std::string& svg, int size) {
  const std::string base = "/tmp/vexa_noise_" + std::to_string(::getpid());
  {
    std::ofstream out(base + ".svg");
    out << svg;
  }
  const std::string command = "rsvg-convert " + base + ".svg -o " + base + ".png";
  if (std::system(command.c_str()) != 0) return {};
  auto* surface = cairo_image_surface_create_from_png((base + ".png").c_str());
  std::remove((base + ".svg").c_str());
  std::remove((base + ".png").c_str());
  std::vector<uint8_t> rgba;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(surface) == size) {
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < size; ++x) {
        rgba.push_back(static_cast<uint8_t>(row[x] >> 16));
        rgba.push_back(static_cast<uint8_t>(row[x] >> 8));
        rgba.push_back(static_cast<uint8_t>(row[x]));
        rgba.push_back(static_cast<uint8_t>(row[x] >> 24));
      }
    }
  }
  cairo_surface_destroy(surface);
  return rgba;
}

// feTurbulence scenes (both types) drawn by rsvg-convert against our shader of the same
// parameters, sampled at the pixel corners as the reference algorithm does. rsvg writes
// unpremultiplied 8-bit PNGs: premultiplying them again loses most where alpha is low, as in
// turbulence, hence the wider tolerance there.
TEST(PerlinNoiseProcessorTest, TurbulenceScenesMatchRsvg) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  constexpr int kSize = 64;
  struct Row {
    const char* type;
    bool stitch;
    int tolerance;
  };
  for (const Row row : {Row{"fractalNoise", false, 6}, Row{"turbulence", false, 12}}) {
    SCOPED_TRACE(std::string(row.type) + (row.stitch ? " stitched" : ""));
    const std::string svg =
        std::string(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><filter id=\"f\" x=\"0\" "
            "y=\"0\" width=\"64\" height=\"64\" filterUnits=\"userSpaceOnUse\" "
            "color-interpolation-filters=\"sRGB\"><feTurbulence type=\"") +
        row.type + "\" baseFrequency=\"0.05 0.07\" numOctaves=\"3\" seed=\"3\"" +
        (row.stitch ? " stitchTiles=\"stitch\"" : "") +
        "/></filter><rect width=\"64\" height=\"64\" filter=\"url(#f)\"/></svg>";
    const auto expected = RenderWithRsvg(svg, kSize);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kSize * kSize * 4));
    const int32_t tile[2] = {kSize, kSize};
    const int32_t* tileSize = row.stitch ? tile : nullptr;
    auto noise = std::string(row.type) == "turbulence"
                     ? PerlinNoiseShader::MakeTurbulence(0.05f, 0.07f, 3, 3, tileSize)
                     : PerlinNoiseShader::MakeFractalNoise(0.05f, 0.07f, 3, 3, tileSize);
    GPUCase gpuCase;
    gpuCase.name = "feTurbulence";
    gpuCase.width = gpuCase.height = kSize;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      Paint paint;
      paint.setShader(noise->makeWithMatrix(Matrix::MakeTrans(0.5f, 0.5f)));
      FillTargetWithPaint(target, paint);
    };
    const auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - expected[i]));
    EXPECT_LE(worst, row.tolerance);
  }
}

}  // namespace
}  // namespace vexa
