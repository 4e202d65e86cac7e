#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/blend_shader.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/matrix_color_filter.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/gpu/color_matrix_fragment_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/image_draw_util.h"
#include "vexa/tests/shader_text_check.h"

namespace vexa {
namespace {

const float kIdentity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

TEST(MatrixColorFilterTest, AlphaRowToleranceTransparentBlackAndEquality) {
  struct Row {
    const char* name;
    float alphaRow[5];
    bool alphaUnchanged;
    bool affectsTransparentBlack;
  };
  const Row rows[] = {
      {"identity", {0, 0, 0, 1, 0}, true, false},
      {"within 1/4096", {0, 0, 0, 1.0001f, 0}, true, false},
      {"past 1/4096", {0, 0, 0, 1.001f, 0}, false, false},
      {"alpha offset", {0, 0, 0, 1, 1}, false, true},
      {"luminance into alpha", {0.2126f, 0.7152f, 0.0722f, 0, 0}, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    float matrix[20];
    std::copy(kIdentity, kIdentity + 15, matrix);
    std::copy(row.alphaRow, row.alphaRow + 5, matrix + 15);
    auto filter = ColorFilter::Matrix(matrix);
    EXPECT_EQ(filter->type(), 1);
    EXPECT_EQ(filter->isAlphaUnchanged(), row.alphaUnchanged);
    EXPECT_EQ(filter->affectsTransparentBlack(), row.affectsTransparentBlack);
    EXPECT_TRUE(filter->isEqual(*ColorFilter::Matrix(matrix)));
    EXPECT_FALSE(filter->asColorMode(nullptr, nullptr));
  }
  float nan[20];
  std::copy(kIdentity, kIdentity + 20, nan);
  nan[4] = std::nanf("");
  EXPECT_FALSE(ColorFilter::Matrix(nan)->isEqual(*ColorFilter::Matrix(nan)));
}

TEST(ModeColorFilterTest, TransparentBlackAlphaAndEquality) {
  const Color opaque = {0.2f, 0.4f, 0.6f, 1};
  const Color clear = {0.2f, 0.4f, 0.6f, 0};
  struct Row {
    BlendMode mode;
    Color color;
    bool affectsTransparentBlack;
    bool alphaUnchanged;
  };
  const Row rows[] = {
      {BlendMode::SrcIn, opaque, false, false},    {BlendMode::DstIn, opaque, false, false},
      {BlendMode::DstOut, opaque, false, false},   {BlendMode::SrcATop, opaque, false, true},
      {BlendMode::Modulate, opaque, false, false}, {BlendMode::SrcOver, opaque, true, false},
      {BlendMode::SrcOver, clear, false, false},   {BlendMode::Dst, opaque, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    auto filter = ColorFilter::Blend(row.color, row.mode);
    EXPECT_EQ(filter->type(), 0);
    EXPECT_EQ(filter->affectsTransparentBlack(), row.affectsTransparentBlack);
    EXPECT_EQ(filter->isAlphaUnchanged(), row.alphaUnchanged);
    Color color;
    BlendMode mode = BlendMode::Clear;
    EXPECT_TRUE(filter->asColorMode(&color, &mode));
    EXPECT_EQ(mode, row.mode);
    EXPECT_TRUE(filter->isEqual(*ColorFilter::Blend(row.color, row.mode)));
    EXPECT_FALSE(filter->isEqual(*ColorFilter::Blend(row.color, BlendMode::Xor)));
  }
}

TEST(BlendShaderTest, MakersAndLuminanceBands) {
  auto red = Shader::MakeColorShader({1, 0, 0, 1});
  auto blue = Shader::MakeColorShader({0, 0, 1, 1});
  EXPECT_EQ(Shader::MakeBlend(BlendMode::Src, nullptr, red), red);
  EXPECT_EQ(Shader::MakeBlend(BlendMode::Dst, blue, nullptr), blue);
  EXPECT_EQ(Shader::MakeBlend(BlendMode::SrcOver, nullptr, red), nullptr);
  Color clear;
  ASSERT_TRUE(Shader::MakeBlend(BlendMode::Clear, blue, red)->asColor(&clear));
  EXPECT_EQ(clear.alpha, 0);
  auto blend = Shader::MakeBlend(BlendMode::Multiply, blue, red);
  EXPECT_EQ(blend->type(), 3);
  EXPECT_TRUE(blend->isEqual(*Shader::MakeBlend(BlendMode::Multiply, blue, red)));
  EXPECT_FALSE(blend->isEqual(*Shader::MakeBlend(BlendMode::Screen, blue, red)));

  EXPECT_EQ(MakeLumaThresholdFilter(0), nullptr);
  EXPECT_EQ(MakeLumaThresholdFilter(std::nanf("")), nullptr);
  EXPECT_NE(MakeLumaThresholdFilter(0.5f), nullptr);
  EXPECT_EQ(MakeLuminanceBandShader(red, 30, 20), nullptr);
  EXPECT_EQ(MakeLuminanceBandShader(red, -1, 20), nullptr);
  EXPECT_EQ(MakeLuminanceBandShader(nullptr, 0, 20), nullptr);
  EXPECT_NE(MakeLuminanceBandShader(red, 0, 99), nullptr);
  EXPECT_NE(MakeLuminanceBandShader(red, 50, 120), nullptr);
  EXPECT_NE(MakeHighlightsShader(red, 0.5f), nullptr);
  EXPECT_NE(MakeShadowsShader(red, std::nanf("")), nullptr);
}

// The colour matrix on the GPU equals the filter's CPU colour for opaque and translucent inputs,
// and its program compiles on Mesa and under glslangValidator.
TEST(ColorMatrixProcessorTest, MatchesTheCPUFilterAndCompiles) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  const float sepia[20] = {0.393f, 0.769f, 0.189f, 0, 0,    0.349f, 0.686f, 0.168f, 0,    0,
                           0.272f, 0.534f, 0.131f, 0, 0.1f, 0,      0,      0,      0.8f, 0.1f};
  BlockAllocator allocator(1024);
  auto* processor = ColorMatrixFragmentProcessor::Make(&allocator, sepia);
  EXPECT_TRUE(CheckProcessorProgram(context, {processor}));
  processor->~ColorMatrixFragmentProcessor();
  // The mode filter's constant colour blended over the input, in a mode of each blend kind.
  for (auto mode : {BlendMode::SrcOver, BlendMode::Multiply, BlendMode::Hue}) {
    auto* blend = ColorFilter::Blend({0.3f, 0.5f, 0.7f, 0.6f}, mode)->asFragmentProcessor(context, nullptr);
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(CheckProcessorProgram(context, {blend}));
    blend->~FragmentProcessor();
  }
  auto filter = ColorFilter::Matrix(sepia);
  for (const Color input : {Color{0.9f, 0.3f, 0.1f, 1}, Color{0.2f, 0.6f, 0.8f, 0.5f}}) {
    GPUCase gpuCase;
    gpuCase.name = "colour matrix";
    gpuCase.width = gpuCase.height = 8;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      Paint paint;
      paint.setColor(input);
      paint.setColorFilter(filter);
      FillTargetWithPaint(target, paint);
    };
    const auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
    const Color expected = filter->filterColor(input);
    const float premultiplied[4] = {expected.red * expected.alpha, expected.green * expected.alpha,
                                    expected.blue * expected.alpha, expected.alpha};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixels[c], premultiplied[c] * 255, 1.5f) << "channel " << c;
  }
}

// Luminance bands of an image on the GPU against the same bands computed on the CPU: opaque
// black where the pixel's BT.709 luminance reaches the low threshold and stays below the high
// one, transparent elsewhere. Pixels within rounding of a threshold are not compared.
TEST(BlendShaderTest, LuminanceBandsMatchTheCPU) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  constexpr int kWidth = 64;
  constexpr int kHeight = 8;
  // Greys in the top half, colours below.
  auto pixelAt = [](int x, int y) {
    const auto v = static_cast<uint8_t>(x * 4);
    if (y < kHeight / 2) return std::array<uint8_t, 4>{v, v, v, 255};
    return std::array<uint8_t, 4>{v, static_cast<uint8_t>(255 - v),
                                  static_cast<uint8_t>((x * 7 + y * 40) % 256), 255};
  };
  auto image = MakePixelImage(kWidth, kHeight, pixelAt);
  auto source = ImageShader::Make(image);
  struct Row {
    std::string name;
    std::shared_ptr<Shader> shader;
    float low;  // luminance thresholds; a pixel is in the band when low <= luma < high
    float high;
  };
  const std::vector<Row> rows = {
      {"band 0-20", MakeLuminanceBandShader(source, 0, 20), 0, 0.21f},
      {"band 30-60", MakeLuminanceBandShader(source, 30, 60), 0.30f, 0.61f},
      {"band 50-120", MakeLuminanceBandShader(source, 50, 120), 0.50f, 1.0f},
      {"band 70-74", MakeLuminanceBandShader(source, 70, 74), 0.70f, 0.75f},
      {"highlights 0.5", MakeHighlightsShader(source, 0.5f), 0.62f, 0.88f},
      {"shadows 1", MakeShadowsShader(source, 1), 0, 0.50f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.shader, nullptr);
    GPUCase gpuCase;
    gpuCase.name = row.name;
    gpuCase.width = kWidth;
    gpuCase.height = kHeight;
    gpuCase.drawGPU = [&](Context*, const std::shared_ptr<RenderTargetProxy>& target) {
      Paint paint;
      paint.setShader(row.shader);
      FillTargetWithPaint(target, paint);
    };
    const auto pixels = RenderGPUCase(scope, gpuCase);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    int compared = 0;
    int inBand = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto p = pixelAt(x, y);
        const float luma = (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255;
        const bool nearLow = row.low > 0 && std::fabs(luma - row.low) < 0.004f;
        const bool nearHigh = std::fabs(luma - row.high) < 0.004f;
        if (nearLow || nearHigh) continue;
        const bool expected = luma >= row.low && luma < row.high;
        const uint8_t* q = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
        EXPECT_EQ(q[0], 0);
        EXPECT_EQ(q[1], 0);
        EXPECT_EQ(q[2], 0);
        EXPECT_EQ(q[3], expected ? 255 : 0) << "pixel " << x << ", " << y << " of luminance " << luma;
        ++compared;
        inBand += expected ? 1 : 0;
      }
    }
    // The image reaches both sides of every band.
    EXPECT_GT(inBand, 0);
    EXPECT_LT(inBand, compared);
  }
}

}  // namespace
}  // namespace vexa
