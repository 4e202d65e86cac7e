#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "colorprofile/color_profile.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/compose_color_filter.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/gpu/alpha_step_fragment_processor.h"
#include "vexa/src/gpu/color_space_xform_effect.h"
#include "vexa/src/gpu/compose_fragment_processor.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/default_geometry_processor.h"
#include "vexa/src/gpu/device_space_texture_effect.h"
#include "vexa/src/gpu/gaussian_blur_fragment_processor.h"
#include "vexa/src/gpu/luma_fragment_processor.h"
#include "vexa/src/gpu/program_builder.h"
#include "vexa/src/gpu/program_info.h"
#include "vexa/src/gpu/rect_effect.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/texture_effect.h"
#include "vexa/src/gpu/tiled_texture_effect.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

// The outline of a rounded rectangle with elliptical corners.
void CairoRRect(cairo_t* cr, const RRect& rrect) {
  const auto& r = rrect.rect;
  struct Corner {
    double x, y, signX, signY, startAngle;
  };
  const Corner corners[4] = {{r.left, r.top, 1, 1, std::numbers::pi},
                             {r.right, r.top, -1, 1, 1.5 * std::numbers::pi},
                             {r.right, r.bottom, -1, -1, 0},
                             {r.left, r.bottom, 1, -1, 0.5 * std::numbers::pi}};
  for (int i = 0; i < 4; ++i) {
    const auto& c = corners[i];
    const auto radius = rrect.radii[i];
    if (radius.x <= 0 || radius.y <= 0) {
      cairo_line_to(cr, c.x, c.y);
      continue;
    }
    cairo_save(cr);
    cairo_translate(cr, c.x + c.signX * radius.x, c.y + c.signY * radius.y);
    cairo_scale(cr, radius.x, radius.y);
    cairo_arc(cr, 0, 0, 1, c.startAngle, c.startAngle + 0.5 * std::numbers::pi);
    cairo_restore(cr);
  }
  cairo_close_path(cr);
}

// A full-target quad in one premultiplied colour through the default geometry processor, with
// one coverage processor made by makeCoverage.
GPUCase CoverageCase(const std::string& name,
                     std::function<FragmentProcessor*(Context*, BlockAllocator*)> makeCoverage,
                     std::function<void(cairo_t*)> clipCairo) {
  GPUCase gpuCase;
  gpuCase.name = name;
  gpuCase.drawGPU = [makeCoverage](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto scene = std::make_shared<ProgramScene>();
    scene->geometry = scene->arena.adopt(DefaultGeometryProcessor::Make(
        scene->arena.allocator(), {0.1f, 0.2f, 0.6f, 1}, AAType::None, Matrix::I(), Matrix::I()));
    auto* coverage = scene->arena.adopt(makeCoverage(context, scene->arena.allocator()));
    ASSERT_NE(coverage, nullptr);
    scene->processors = {coverage};
    scene->vertices = QuadStrip(Rect::MakeWH(64, 64));
    RecordScene(context, target, scene);
  };
  gpuCase.drawCairo = [clipCairo](cairo_t* cr) {
    clipCairo(cr);
    cairo_set_source_rgba(cr, 0.1, 0.2, 0.6, 1);
    cairo_paint(cr);
  };
  return gpuCase;
}

TEST(DefaultGeometryProcessorTest, TransformedAndCoverageQuadsMatchCairo) {
  auto rotation = Matrix::I();
  rotation.setRotate(30, 32, 32);
  rotation.preScale(1.2f, 0.9f);
  GPUCase rotated;
  rotated.name = "default_gp_rotated";
  rotated.drawGPU = [rotation](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto scene = std::make_shared<ProgramScene>();
    scene->geometry = scene->arena.adopt(DefaultGeometryProcessor::Make(
        scene->arena.allocator(), {0.1f, 0.3f, 0.2f, 0.5f}, AAType::None, rotation, Matrix::I()));
    scene->vertices = QuadStrip(Rect::MakeLTRB(16, 20, 48, 44));
    RecordScene(context, target, scene);
  };
  rotated.drawCairo = [rotation](cairo_t* cr) {
    // The quad is not anti-aliased: pixels are in where their centres are.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetCairoMatrix(cr, rotation);
    cairo_rectangle(cr, 16, 20, 32, 24);
    cairo_set_source_rgba(cr, 0.2, 0.6, 0.4, 0.5);
    cairo_fill(cr);
  };
  EXPECT_TRUE(CheckGPUCase(rotated));

  // The per-vertex coverage reaches the output through the varying.
  GPUCase covered;
  covered.name = "default_gp_coverage";
  covered.drawGPU = [](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto scene = std::make_shared<ProgramScene>();
    scene->geometry = scene->arena.adopt(DefaultGeometryProcessor::Make(
        scene->arena.allocator(), {1, 0, 0, 1}, AAType::Coverage, Matrix::I(), Matrix::I()));
    scene->vertices = QuadStrip(Rect::MakeLTRB(8, 8, 56, 40), 1, {0.4f});
    RecordScene(context, target, scene);
  };
  covered.drawCairo = [](cairo_t* cr) {
    cairo_rectangle(cr, 8, 8, 48, 32);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.4);
    cairo_fill(cr);
  };
  EXPECT_TRUE(CheckGPUCase(covered));
}

TEST(DefaultGeometryProcessorTest, KeysFollowCoverageAndPerspective) {
  BlockAllocator allocator;
  auto perspective = Matrix::I();
  perspective.setAll(1, 0, 0, 0, 1, 0, 0.01f, 0, 1);
  auto* plain =
      DefaultGeometryProcessor::Make(&allocator, {1, 0, 0, 1}, AAType::None, Matrix::I(), Matrix::I());
  auto* other = DefaultGeometryProcessor::Make(&allocator, {0, 1, 0, 1}, AAType::None,
                                               Matrix::MakeTrans(3, 4), Matrix::MakeScale(2));
  auto* coverage =
      DefaultGeometryProcessor::Make(&allocator, {1, 0, 0, 1}, AAType::Coverage, Matrix::I(), Matrix::I());
  auto* projective =
      DefaultGeometryProcessor::Make(&allocator, {1, 0, 0, 1}, AAType::None, Matrix::I(), perspective);
  auto keyOf = [](const GeometryProcessor* processor) {
    BytesKey key;
    processor->computeProcessorKey(nullptr, &key);
    return std::vector<uint32_t>(key.data(), key.data() + key.size());
  };
  const auto plainKey = keyOf(plain);
  ASSERT_EQ(plainKey.size(), 4u);
  EXPECT_EQ(plainKey[1], 0u);
  EXPECT_EQ(plainKey[2], 0u);
  EXPECT_EQ(plainKey[3], static_cast<uint32_t>(VertexFormat::Float2));
  EXPECT_EQ(keyOf(other), plainKey);
  EXPECT_EQ(keyOf(coverage),
            (std::vector<uint32_t>{plainKey[0], 0, 1, static_cast<uint32_t>(VertexFormat::Float2),
                                   static_cast<uint32_t>(VertexFormat::Float)}));
  EXPECT_EQ(keyOf(projective)[1], 1u);
  EXPECT_EQ(coverage->vertexAttributes().size(), 2u);
  for (auto* processor : {plain, other, coverage, projective}) processor->~DefaultGeometryProcessor();
}

TEST(CoverageEffectTest, RectanglesAndRoundedRectanglesMatchCairoClips) {
  auto rotation = Matrix::I();
  rotation.setRotate(20, 32, 32);
  const auto rect = Rect::MakeLTRB(10.3f, 8.6f, 41.7f, 30.2f);
  // Anti-aliased corners are approximated by the distance to the nearest edge or ellipse, so the
  // anti-aliased cases keep every corner round; the aliased case has a square corner and is
  // checked against exact pixel-centre containment (cairo flattens arcs).
  RRect rrect;
  const Point radii[4] = {{8, 6}, {6, 6}, {12, 12}, {5, 9}};
  rrect.setRectRadii(Rect::MakeLTRB(12.2f, 10.4f, 52.6f, 50.3f), radii);
  RRect squareCorner;
  const Point squareRadii[4] = {{8, 6}, {0, 0}, {12, 12}, {4, 10}};
  squareCorner.setRectRadii(Rect::MakeLTRB(12.2f, 10.4f, 52.6f, 50.3f), squareRadii);
  struct Case {
    const char* name;
    bool rounded;
    Matrix matrix;
    bool antiAlias;
  };
  const Case cases[] = {
      {"rect_effect_aa", false, Matrix::I(), true},
      {"rect_effect_bw", false, Matrix::I(), false},
      {"rect_effect_rotated_aa", false, rotation, true},
      {"rrect_effect_aa", true, Matrix::I(), true},
      {"rrect_effect_bw", true, Matrix::I(), false},
      {"rrect_effect_rotated_aa", true, rotation, true},
      {"rrect_effect_scaled_aa", true, Matrix::MakeScale(1.1f, 0.8f), true},
  };
  for (const auto& c : cases) {
    auto gpuCase = CoverageCase(
        c.name,
        [c, rect, rrect, squareCorner](Context*, BlockAllocator* allocator) -> FragmentProcessor* {
          if (c.rounded)
            return RRectEffect::Make(allocator, c.antiAlias ? rrect : squareCorner, c.matrix, c.antiAlias);
          return RectEffect::Make(allocator, rect, c.matrix, c.antiAlias);
        },
        [c, rect, rrect, squareCorner](cairo_t* cr) {
          if (c.rounded && !c.antiAlias) {
            // The pixels whose centres lie in the shape.
            for (int y = 0; y < 64; ++y) {
              for (int x = 0; x < 64; ++x) {
                const float px = x + 0.5f;
                const float py = y + 0.5f;
                if (squareCorner.rect.contains(px, py) && squareCorner.checkCornerContainment(px, py)) {
                  cairo_rectangle(cr, x, y, 1, 1);
                }
              }
            }
            cairo_clip(cr);
            return;
          }
          cairo_save(cr);
          SetCairoMatrix(cr, c.matrix);
          if (c.rounded) {
            CairoRRect(cr, rrect);
          } else {
            cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
          }
          cairo_restore(cr);
          if (!c.antiAlias) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
          cairo_clip(cr);
        });
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << c.name;
  }
}

TEST(CoverageEffectTest, MatricesTheEffectsCannotUseGiveNone) {
  BlockAllocator allocator;
  auto perspective = Matrix::I();
  perspective.setAll(1, 0, 0, 0, 1, 0, 0.01f, 0, 1);
  RRect rrect;
  rrect.setRectXY(Rect::MakeWH(10, 10), 2, 2);
  for (const auto& matrix : {perspective, Matrix::MakeScale(0, 1)}) {
    EXPECT_EQ(RectEffect::Make(&allocator, Rect::MakeWH(10, 10), matrix, true), nullptr);
    EXPECT_EQ(RRectEffect::Make(&allocator, rrect, matrix, true), nullptr);
  }
  auto* translated = RectEffect::Make(&allocator, Rect::MakeWH(10, 10), Matrix::MakeTrans(2, 3), true);
  auto* identity = RectEffect::Make(&allocator, Rect::MakeWH(10, 10), Matrix::I(), true);
  BytesKey translatedKey;
  BytesKey identityKey;
  translated->computeProcessorKey(nullptr, &translatedKey);
  identity->computeProcessorKey(nullptr, &identityKey);
  EXPECT_EQ(translatedKey.data()[1], 1u);
  EXPECT_EQ(identityKey.data()[1], 0u);
  translated->~RectEffect();
  identity->~RectEffect();
}

TEST(DeviceSpaceTextureEffectTest, AlphaMaskAtDevicePositionsMatchesCairoMask) {
  constexpr int kMask = 16;
  std::vector<uint8_t> mask(kMask * kMask);
  for (int y = 0; y < kMask; ++y) {
    for (int x = 0; x < kMask; ++x) mask[y * kMask + x] = static_cast<uint8_t>((x * 16 + y * 5) % 256);
  }
  GPUCase gpuCase;
  gpuCase.name = "device_space_mask";
  gpuCase.drawGPU = [mask](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto scene = std::make_shared<ProgramScene>();
    scene->geometry = scene->arena.adopt(DefaultGeometryProcessor::Make(
        scene->arena.allocator(), {0, 0.5f, 0.25f, 0.5f}, AAType::None, Matrix::I(), Matrix::I()));
    auto texture = MakeRGBATexture(context, kMask, kMask, mask, PixelFormat::ALPHA_8);
    auto proxy =
        std::make_shared<FixedTextureProxy>(std::make_shared<TextureView>(texture, ImageOrigin::TopLeft));
    scene->processors = {scene->arena.adopt(
        DeviceSpaceTextureEffect::Make(scene->arena.allocator(), proxy, Matrix::MakeTrans(-20, -12)))};
    scene->vertices = QuadStrip(Rect::MakeXYWH(20, 12, kMask, kMask));
    RecordScene(context, target, scene);
  };
  gpuCase.drawCairo = [mask](cairo_t* cr) {
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kMask, kMask);
    auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kMask; ++y) std::memcpy(data + y * stride, &mask[y * kMask], kMask);
    cairo_surface_mark_dirty(surface);
    cairo_set_source_rgba(cr, 0, 1, 0.5, 0.5);
    cairo_mask_surface(cr, surface, 20, 12);
    cairo_surface_destroy(surface);
  };
  EXPECT_TRUE(CheckGPUCase(gpuCase));
}

// Renders a 4 x 4 target with one colour processor tree over an input colour and returns the
// first pixel (premultiplied bytes, except where a processor outputs otherwise).
std::vector<int> RenderTree(const Color& input, BlendMode mode,
                            std::function<FragmentProcessor*(BlockAllocator*)> makeTree) {
  GPUCase gpuCase;
  gpuCase.width = 4;
  gpuCase.height = 4;
  gpuCase.drawGPU = [&](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto scene = std::make_shared<ProgramScene>();
    scene->geometry = scene->arena.adopt(DefaultGeometryProcessor::Make(
        scene->arena.allocator(), input, AAType::None, Matrix::I(), Matrix::I()));
    scene->processors = {scene->arena.adopt(makeTree(scene->arena.allocator()))};
    scene->numColor = 1;
    scene->mode = mode;
    scene->vertices = QuadStrip(Rect::MakeWH(4, 4));
    RecordScene(context, target, scene);
  };
  ScopedTestContext scope;
  auto pixels = RenderGPUCase(scope, gpuCase);
  if (pixels.size() < 4) return {};
  return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

std::vector<int> Bytes(double r, double g, double b, double a) {
  return {static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
          static_cast<int>(std::lround(b * 255)), static_cast<int>(std::lround(a * 255))};
}

void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected, const char* what) {
  ASSERT_EQ(actual.size(), 4u) << what;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1) << what << " channel " << i;
}

TEST(ColorProcessorTest, TreesComputeTheirColours) {
  const Color input = {0.4f, 0.2f, 0.1f, 0.5f};
  auto constant = [](BlockAllocator* allocator, Color color, ConstColorProcessor::InputMode mode) {
    return ConstColorProcessor::Make(allocator, color, mode);
  };
  using Mode = ConstColorProcessor::InputMode;
  struct Case {
    const char* name;
    std::function<FragmentProcessor*(BlockAllocator*)> makeTree;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"constant modulated by input alpha",
       [&](BlockAllocator* a) {
         return constant(a, {0.2f, 0.4f, 0.6f, 0.8f}, Mode::ModulateA);
       },
       Bytes(0.1, 0.2, 0.3, 0.4)},
      {"constant modulated by input",
       [&](BlockAllocator* a) {
         return constant(a, {0.5f, 0.5f, 1, 1}, Mode::ModulateRGBA);
       },
       Bytes(0.2, 0.1, 0.1, 0.5)},
      {"input times child alpha",
       [&](BlockAllocator* a) {
         return FragmentProcessor::MulInputByChildAlpha(a, constant(a, {0, 0, 0, 0.25f}, Mode::Ignore));
       },
       Bytes(0.1, 0.05, 0.025, 0.125)},
      {"input times one minus child alpha",
       [&](BlockAllocator* a) {
         return FragmentProcessor::MulInputByChildAlpha(a, constant(a, {0, 0, 0, 0.25f}, Mode::Ignore), true);
       },
       Bytes(0.3, 0.15, 0.075, 0.375)},
      {"compose of three",
       [&](BlockAllocator* a) {
         auto* first = FragmentProcessor::Compose(a, constant(a, {0.5f, 0.5f, 0.5f, 1}, Mode::Ignore),
                                                  constant(a, {1, 0.5f, 0.25f, 1}, Mode::ModulateRGBA));
         return FragmentProcessor::Compose(a, first, constant(a, {1, 1, 1, 1}, Mode::ModulateRGBA));
       },
       Bytes(0.5, 0.25, 0.125, 1)},
      {"two children src-over, times input alpha",
       [&](BlockAllocator* a) {
         return XfermodeFragmentProcessor::Make(a, constant(a, {0.2f, 0.1f, 0, 0.5f}, Mode::Ignore),
                                                constant(a, {0, 0.6f, 0.8f, 1}, Mode::Ignore),
                                                BlendMode::SrcOver);
       },
       Bytes(0.5 * 0.2, 0.5 * (0.1 + 0.3), 0.5 * 0.4, 0.5)},
      {"input multiplied with a source child",
       [&](BlockAllocator* a) {
         return XfermodeFragmentProcessor::MakeFromSrcProcessor(
             a, constant(a, {0.5f, 0.25f, 0.5f, 1}, Mode::Ignore), BlendMode::Multiply);
       },
       // src = child (opaque), dst = input: (1 - 1) * d + (1 - 0.5) * s + s * d.
       Bytes(0.5 * 0.5 + 0.5 * 0.4, 0.5 * 0.25 + 0.25 * 0.2, 0.5 * 0.5 + 0.5 * 0.1, 1)},
  };
  for (const auto& c : cases) ExpectNear(RenderTree(input, BlendMode::Src, c.makeTree), c.expected, c.name);
}

TEST(ColorProcessorTest, LumaWeightsFollowTheGamut) {
  struct Case {
    const char* name;
    std::shared_ptr<ColorSpace> colorSpace;
    float kr, kg, kb;
  };
  const Case cases[] = {
      {"none", nullptr, 0.2126f, 0.7152f, 0.0722f},
      {"sRGB", ColorSpace::MakeSRGB(), 0.2126f, 0.7152f, 0.0722f},
      {"BT.601", ColorSpace::MakeFromCICP(6, 13), 0.299f, 0.587f, 0.114f},
      {"BT.2020", ColorSpace::MakeFromCICP(9, 13), 0.2627f, 0.678f, 0.0593f},
      {"BT.2020 linear", ColorSpace::MakeFromCICP(9, 8), 0.2627f, 0.678f, 0.0593f},
  };
  const Color input = {0.4f, 0.2f, 0.1f, 0.5f};
  for (const auto& c : cases) {
    BlockAllocator allocator;
    auto* luma = LumaFragmentProcessor::Make(&allocator, c.colorSpace);
    EXPECT_FLOAT_EQ(luma->weights().x, c.kr) << c.name;
    EXPECT_FLOAT_EQ(luma->weights().z, c.kb) << c.name;
    BytesKey key;
    luma->computeProcessorKey(nullptr, &key);
    EXPECT_EQ(key.size(), 1u);
    luma->~LumaFragmentProcessor();
    const double value = input.red * c.kr + input.green * c.kg + input.blue * c.kb;
    ExpectNear(RenderTree(input, BlendMode::Src,
                          [&](BlockAllocator* a) { return LumaFragmentProcessor::Make(a, c.colorSpace); }),
               Bytes(value, value, value, value), c.name);
  }
}

TEST(ColorProcessorTest, AlphaStepHardensAlphaOfTheUnpremultipliedInput) {
  struct Case {
    Color input;
    float threshold;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{0.2f, 0.1f, 0, 0.5f}, 0.5f, Bytes(0.4, 0.2, 0, 1)},
      {{0.2f, 0.1f, 0, 0.5f}, 0.6f, Bytes(0.4, 0.2, 0, 0)},
      {{0, 0, 0, 0}, 0, Bytes(0, 0, 0, 0)},
      {{0.01f, 0.02f, 0.01f, 0.02f}, 0, Bytes(0.5, 1, 0.5, 1)},
  };
  for (const auto& c : cases) {
    ExpectNear(
        RenderTree(c.input, BlendMode::Src,
                   [&](BlockAllocator* a) { return AlphaStepFragmentProcessor::Make(a, c.threshold); }),
        c.expected, "alpha step");
  }
}

// The colour (premultiplied) converted by Little CMS from one space to the other.
std::vector<int> LittleCMSConvert(const Color& premultiplied, const ColorSpace& src, const ColorSpace& dst) {
  const float alpha = premultiplied.alpha;
  const float in[4] = {alpha > 0 ? premultiplied.red / alpha : 0, alpha > 0 ? premultiplied.green / alpha : 0,
                       alpha > 0 ? premultiplied.blue / alpha : 0, alpha};
  uint16_t halfs[4];
  for (int i = 0; i < 4; ++i) halfs[i] = colorprofile::floatToHalf(in[i]);
  const auto srcProfile = src.toSkcmsProfile();
  const auto dstProfile = dst.toSkcmsProfile();
  uint16_t out[4];
  if (!colorprofile::transform(
          halfs, colorprofile::PixelFormat::RGBA_hhhh, colorprofile::AlphaFormat::Unpremul, &srcProfile, out,
          colorprofile::PixelFormat::RGBA_hhhh, colorprofile::AlphaFormat::Unpremul, &dstProfile, 1)) {
    return {};
  }
  // Out-of-gamut results are clamped by the 8-bit target.
  auto clamped = [](double value) { return std::clamp(value, 0.0, 1.0); };
  const double a = colorprofile::halfToFloat(out[3]);
  return Bytes(clamped(colorprofile::halfToFloat(out[0]) * a), clamped(colorprofile::halfToFloat(out[1]) * a),
               clamped(colorprofile::halfToFloat(out[2]) * a), a);
}

TEST(ColorSpaceXformEffectTest, ConversionsMatchLittleCMS) {
  auto srgb = ColorSpace::MakeSRGB();
  auto p3 = ColorSpace::MakeDisplayP3();
  auto linear = ColorSpace::MakeSRGBLinear();
  struct Pair {
    const char* name;
    std::shared_ptr<ColorSpace> src;
    std::shared_ptr<ColorSpace> dst;
  };
  const Pair pairs[] = {{"P3 to sRGB", p3, srgb},
                        {"sRGB to P3", srgb, p3},
                        {"sRGB to linear", srgb, linear},
                        {"linear to P3", linear, p3},
                        {"sRGB to sRGB", srgb, srgb}};
  const Color colors[] = {{0.1f, 0.4f, 0.2f, 0.5f}, {1, 0, 0, 1}, {0.04f, 0.45f, 0.7f, 0.75f}, {0, 0, 0, 0}};
  for (const auto& pair : pairs) {
    auto steps = std::make_shared<ColorSpaceXformSteps>(pair.src.get(), AlphaType::Premultiplied,
                                                        pair.dst.get(), AlphaType::Premultiplied);
    for (const auto& color : colors) {
      const auto expected = LittleCMSConvert(color, *pair.src, *pair.dst);
      const auto actual = RenderTree(
          color, BlendMode::Src, [&](BlockAllocator* a) { return ColorSpaceXformEffect::Make(a, steps); });
      ASSERT_EQ(actual.size(), 4u) << pair.name;
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 2) << pair.name << " channel " << i;
    }
  }
  // Two conversions in one program, there and back: their functions are named apart.
  auto there = std::make_shared<ColorSpaceXformSteps>(p3.get(), AlphaType::Premultiplied, srgb.get(),
                                                      AlphaType::Premultiplied);
  auto back = std::make_shared<ColorSpaceXformSteps>(srgb.get(), AlphaType::Premultiplied, p3.get(),
                                                     AlphaType::Premultiplied);
  const Color color = {0.3f, 0.2f, 0.1f, 0.6f};
  ExpectNear(RenderTree(color, BlendMode::Src,
                        [&](BlockAllocator* a) {
                          return FragmentProcessor::Compose(a, ColorSpaceXformEffect::Make(a, there),
                                                            ColorSpaceXformEffect::Make(a, back));
                        }),
             Bytes(0.3, 0.2, 0.1, 0.6), "there and back");
}

// A double-precision Gaussian over the texels (clamped at the edges) of a 32 x 32 image drawn
// at (16, 16) of a 64 x 64 target.
TEST(GaussianBlurTest, BlursMatchADoublePrecisionGaussian) {
  constexpr int kSize = 32;
  constexpr int kOrigin = 16;
  std::vector<uint8_t> texels(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = &texels[(y * kSize + x) * 4];
      const uint8_t alpha =
          ((x / 4 + y / 3) % 3 == 0) ? 255 : static_cast<uint8_t>(60 + (x * 7 + y * 3) % 120);
      p[3] = alpha;
      p[0] = static_cast<uint8_t>(alpha * ((x * 13) % 256) / 255);
      p[1] = static_cast<uint8_t>(alpha * ((y * 17) % 256) / 255);
      p[2] = static_cast<uint8_t>(alpha * (((x + y) * 5) % 256) / 255);
    }
  }
  auto weights = [](double sigma, int radius) {
    std::vector<double> w(radius + 1);
    double sum = 0;
    for (int i = 0; i <= radius; ++i) {
      w[i] = std::exp(-(i * i) / std::max(2 * sigma * sigma, 1e-300));
      sum += i == 0 ? w[i] : 2 * w[i];
    }
    for (auto& value : w) value /= sum;
    return w;
  };
  struct Case {
    const char* name;
    double sigmaX;
    double sigmaY;
    // 0: 2D; 1: 1D along x (sigmaX); 2: 1D along y (sigmaY).
    int kind;
  };
  const Case cases[] = {{"blur_2d", 1.2, 0.7, 0},
                        {"blur_2d_y_only", 0, 1.5, 0},
                        {"blur_1d_x", 3, 0, 1},
                        {"blur_1d_y", 0, 2.2, 2}};
  for (const auto& c : cases) {
    const int radiusX = static_cast<int>(std::ceil(2 * c.sigmaX));
    const int radiusY = static_cast<int>(std::ceil(2 * c.sigmaY));
    const auto wx = weights(c.sigmaX, radiusX);
    const auto wy = weights(c.sigmaY, radiusY);
    std::vector<uint8_t> expected(64 * 64 * 4, 0);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        for (int channel = 0; channel < 4; ++channel) {
          double sum = 0;
          for (int j = -radiusY; j <= radiusY; ++j) {
            for (int i = -radiusX; i <= radiusX; ++i) {
              const int sx = std::clamp(x + i, 0, kSize - 1);
              const int sy = std::clamp(y + j, 0, kSize - 1);
              sum += wx[std::abs(i)] * wy[std::abs(j)] * texels[(sy * kSize + sx) * 4 + channel];
            }
          }
          expected[((y + kOrigin) * 64 + x + kOrigin) * 4 + channel] = static_cast<uint8_t>(std::lround(sum));
        }
      }
    }
    GPUCase gpuCase;
    gpuCase.name = c.name;
    gpuCase.drawGPU = [c, texels](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto scene = std::make_shared<ProgramScene>();
      auto* a = scene->arena.allocator();
      scene->geometry = scene->arena.adopt(
          DefaultGeometryProcessor::Make(a, {1, 1, 1, 1}, AAType::None, Matrix::I(), Matrix::I()));
      auto texture = MakeRGBATexture(context, kSize, kSize, texels);
      auto toTexture = Matrix::MakeTrans(-kOrigin, -kOrigin);
      toTexture.postScale(1.0f / kSize, 1.0f / kSize);
      auto* image = MakeInAllocator<TextureFragmentProcessor>(a, texture, toTexture);
      FragmentProcessor* blur = nullptr;
      if (c.kind == 0) {
        blur = GaussianBlur2DFragmentProcessor::Make(a, image, static_cast<float>(c.sigmaX),
                                                     static_cast<float>(c.sigmaY), {0, 0});
      } else {
        auto* vertical =
            GaussianBlur1DFragmentProcessor::Make(a, image, static_cast<float>(c.sigmaY), 1, 1, 10);
        blur = GaussianBlur1DFragmentProcessor::Make(a, vertical, static_cast<float>(c.sigmaX), 0, 1, 10);
      }
      ASSERT_NE(blur, nullptr);
      scene->processors = {scene->arena.adopt(blur)};
      scene->numColor = 1;
      scene->mode = BlendMode::Src;
      scene->vertices = QuadStrip(Rect::MakeXYWH(kOrigin, kOrigin, kSize, kSize));
      RecordScene(context, target, scene);
    };
    gpuCase.drawCairo = [expected](cairo_t* cr) { WriteCairoPixels(cr, expected, 64, 64); };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << c.name;
  }
}

TEST(GaussianBlurTest, KernelsAndFactories) {
  float weights[65];
  EXPECT_EQ(ComputeGaussianKernel(0.5f, weights, 4), 1);
  EXPECT_EQ(ComputeGaussianKernel(2.0f, weights, 4), 4);
  EXPECT_EQ(ComputeGaussianKernel(1.2f, weights, 4), 3);
  EXPECT_EQ(ComputeGaussianKernel(40.0f, weights, 64), 64);
  ASSERT_EQ(ComputeGaussianKernel(1.0f, weights, 4), 2);
  const double sum = 1 + 2 * (std::exp(-0.5) + std::exp(-2.0));
  EXPECT_NEAR(weights[1], std::exp(-0.5) / sum, 1e-6);
  EXPECT_NEAR(weights[0] + 2 * (weights[1] + weights[2]), 1.0, 1e-6);

  ProcessorArena arena;
  auto* a = arena.allocator();
  auto child = [a]() {
    return ConstColorProcessor::Make(a, {1, 1, 1, 1}, ConstColorProcessor::InputMode::Ignore);
  };
  EXPECT_EQ(GaussianBlur2DFragmentProcessor::Make(a, child(), 0, 0, {0, 0}), nullptr);
  EXPECT_EQ(GaussianBlur2DFragmentProcessor::Make(a, child(), 2.5f, 1, {0, 0}), nullptr);
  EXPECT_EQ(GaussianBlur2DFragmentProcessor::Make(a, child(), NAN, 1, {0, 0}), nullptr);
  EXPECT_EQ(GaussianBlur1DFragmentProcessor::Make(a, child(), 1, 0, 1, -1), nullptr);
  auto* plain = child();
  EXPECT_EQ(GaussianBlur1DFragmentProcessor::Make(a, plain, 0, 0, 1, 10), plain);
  arena.adopt(plain);
  auto* blur = static_cast<GaussianBlur1DFragmentProcessor*>(
      arena.adopt(GaussianBlur1DFragmentProcessor::Make(a, child(), 2, 0, 1, 10)));
  EXPECT_EQ(blur->loopBound(), 40);
  BytesKey key;
  blur->computeProcessorKey(nullptr, &key);
  EXPECT_EQ(key.data()[1], 10u);
}

TEST(ColorProcessorTest, FactoriesNamesAndKeys) {
  ProcessorArena arena;
  auto* a = arena.allocator();
  auto constant = [a](float alpha) {
    return ConstColorProcessor::Make(a, {0, 0, 0, alpha}, ConstColorProcessor::InputMode::Ignore);
  };
  auto keyOf = [](const FragmentProcessor* processor) {
    BytesKey key;
    processor->computeProcessorKey(nullptr, &key);
    return std::vector<uint32_t>(key.data(), key.data() + key.size());
  };
  auto* srcOnly =
      arena.adopt(XfermodeFragmentProcessor::MakeFromSrcProcessor(a, constant(1), BlendMode::SrcOver));
  EXPECT_EQ(srcOnly->name(), "XfermodeFragmentProcessor - src");
  EXPECT_EQ(srcOnly->numChildProcessors(), 1u);
  EXPECT_EQ(keyOf(srcOnly)[1], 1u << 16 | 3u);
  auto* two =
      arena.adopt(XfermodeFragmentProcessor::Make(a, constant(1), constant(0.5f), BlendMode::Multiply));
  EXPECT_EQ(two->name(), "XfermodeFragmentProcessor - two");
  EXPECT_EQ(keyOf(two)[1], 2u << 16 | 24u);
  auto* dstOnly =
      arena.adopt(XfermodeFragmentProcessor::MakeFromDstProcessor(a, constant(1), BlendMode::SrcIn));
  EXPECT_EQ(dstOnly->name(), "XfermodeFragmentProcessor - dst");
  // Clear gives a constant and no children; Src a missing source gives nothing.
  auto* cleared = arena.adopt(XfermodeFragmentProcessor::Make(a, constant(1), constant(1), BlendMode::Clear));
  EXPECT_EQ(cleared->name(), "ConstColorProcessor");
  EXPECT_EQ(cleared->numChildProcessors(), 0u);
  EXPECT_EQ(XfermodeFragmentProcessor::Make(a, nullptr, constant(1), BlendMode::Src), nullptr);
  EXPECT_EQ(FragmentProcessor::MulInputByChildAlpha(a, nullptr), nullptr);
  // Compositions flatten.
  auto* p = constant(1);
  auto* q = constant(1);
  auto* r = constant(1);
  auto* s = constant(1);
  auto* qr = FragmentProcessor::Compose(a, q, r);
  auto* pqr = arena.adopt(FragmentProcessor::Compose(a, p, qr));
  ASSERT_EQ(pqr->numChildProcessors(), 3u);
  EXPECT_EQ(pqr->childProcessor(0), p);
  EXPECT_EQ(pqr->childProcessor(2), r);
  EXPECT_EQ(FragmentProcessor::Compose(a, nullptr, s), s);
  arena.adopt(s);
  // Same classes and modes share keys whatever the values; the input mode is in the key.
  auto* modulated =
      arena.adopt(ConstColorProcessor::Make(a, {0, 0, 0, 1}, ConstColorProcessor::InputMode::ModulateA));
  EXPECT_EQ(keyOf(arena.adopt(constant(0.3f))), keyOf(cleared));
  EXPECT_NE(keyOf(modulated), keyOf(cleared));
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// The image (or its subset, extended from the subset's own edges) shown scale times larger at
// (8, 8), as a cairo pattern.
cairo_pattern_t* ImagePattern(const std::vector<uint8_t>& rgba, int w, int h, float scale,
                              const std::optional<Rect>& subset, cairo_extend_t extend, FilterMode filter) {
  auto* image = CairoImage(rgba, w, h);
  cairo_surface_t* source = image;
  Rect area = subset.value_or(Rect::MakeWH(static_cast<float>(w), static_cast<float>(h)));
  if (subset.has_value()) {
    source = cairo_surface_create_for_rectangle(image, area.left, area.top, area.width(), area.height());
  }
  auto* pattern = cairo_pattern_create_for_surface(source);
  // Device (u) to the source's texels: (u - 8) / scale - the subset's origin.
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, 1 / scale, 0, 0, 1 / scale, -8 / scale - area.left, -8 / scale - area.top);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_pattern_set_extend(pattern, extend);
  cairo_pattern_set_filter(pattern,
                           filter == FilterMode::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  if (source != image) cairo_surface_destroy(source);
  cairo_surface_destroy(image);
  return pattern;
}

std::vector<uint8_t> TestImage(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[3] = static_cast<uint8_t>(255 - ((x + y) % 3) * 70);
      p[0] = static_cast<uint8_t>(p[3] * ((x * 60) % 256) / 255);
      p[1] = static_cast<uint8_t>(p[3] * ((y * 50 + 30) % 256) / 255);
      p[2] = static_cast<uint8_t>(p[3] * (((x ^ y) * 40) % 256) / 255);
    }
  }
  return rgba;
}

// A texture of w x h drawn 4 times larger at (8, 8) through a texture effect.
TEST(TextureEffectTest, RGBAAlphaAndBGRATexturesMatchCairoPatterns) {
  constexpr int kW = 8;
  constexpr int kH = 6;
  constexpr float kScale = 4;
  const auto rgba = TestImage(kW, kH);
  struct Case {
    const char* name;
    PixelFormat format;
    FilterMode filter;
    std::optional<Rect> subset;
  };
  const Case cases[] = {
      {"texture_rgba_nearest", PixelFormat::RGBA_8888, FilterMode::Nearest, {}},
      {"texture_rgba_linear", PixelFormat::RGBA_8888, FilterMode::Linear, {}},
      {"texture_bgra_nearest", PixelFormat::BGRA_8888, FilterMode::Nearest, {}},
      {"texture_alpha_linear", PixelFormat::ALPHA_8, FilterMode::Linear, {}},
      {"texture_subset_nearest", PixelFormat::RGBA_8888, FilterMode::Nearest, Rect::MakeLTRB(2, 1, 6, 4)},
      {"texture_subset_linear", PixelFormat::RGBA_8888, FilterMode::Linear, Rect::MakeLTRB(2, 1, 6, 4)},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < kW * kH; ++i) {
      const uint8_t* p = &rgba[i * 4];
      if (c.format == PixelFormat::ALPHA_8) {
        pixels.push_back(p[3]);
      } else if (c.format == PixelFormat::BGRA_8888) {
        pixels.insert(pixels.end(), {p[2], p[1], p[0], p[3]});
      } else {
        pixels.insert(pixels.end(), p, p + 4);
      }
    }
    GPUCase gpuCase;
    gpuCase.name = c.name;
    gpuCase.drawGPU = [c, pixels](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto scene = std::make_shared<ProgramScene>();
      auto* a = scene->arena.allocator();
      const Color color =
          c.format == PixelFormat::ALPHA_8 ? Color{0.2f, 0.5f, 0.1f, 0.5f} : Color{1, 1, 1, 1};
      scene->geometry = scene->arena.adopt(
          DefaultGeometryProcessor::Make(a, color, AAType::None, Matrix::I(), Matrix::I()));
      auto texture = MakeRGBATexture(context, kW, kH, pixels, c.format);
      auto proxy =
          std::make_shared<FixedTextureProxy>(std::make_shared<TextureView>(texture, ImageOrigin::TopLeft));
      auto uv = Matrix::MakeTrans(-8, -8);
      uv.postScale(1 / kScale, 1 / kScale);
      TextureSamplingArgs sampling;
      sampling.minFilterMode = sampling.magFilterMode = c.filter;
      sampling.subset = c.subset;
      scene->processors = {scene->arena.adopt(TextureEffect::Make(a, proxy, sampling, uv))};
      scene->numColor = 1;
      scene->vertices = QuadStrip(Rect::MakeXYWH(8, 8, kW * kScale, kH * kScale));
      RecordScene(context, target, scene);
    };
    gpuCase.drawCairo = [c, rgba](cairo_t* cr) {
      cairo_rectangle(cr, 8, 8, kW * kScale, kH * kScale);
      cairo_clip(cr);
      auto* pattern = ImagePattern(rgba, kW, kH, kScale, c.subset, CAIRO_EXTEND_PAD, c.filter);
      if (c.format == PixelFormat::ALPHA_8) {
        cairo_set_source_rgba(cr, 0.4, 1.0, 0.2, 0.5);
        cairo_mask(cr, pattern);
      } else {
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
      }
      cairo_pattern_destroy(pattern);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << c.name;
  }
}

// NV12 and I420 planes converted with the limited-range BT.601 matrix, against the same
// conversion in double on the CPU (nearest sampling, chroma at half resolution).
TEST(TextureEffectTest, YUVPlanesConvertLikeTheCPU) {
  constexpr int kW = 8;
  constexpr int kH = 8;
  constexpr int kScale = 4;
  std::vector<uint8_t> luma(kW * kH);
  std::vector<uint8_t> u(kW * kH / 4);
  std::vector<uint8_t> v(kW * kH / 4);
  for (int i = 0; i < kW * kH; ++i) luma[i] = static_cast<uint8_t>(16 + (i * 37) % 220);
  for (int i = 0; i < kW * kH / 4; ++i) {
    u[i] = static_cast<uint8_t>(40 + (i * 53) % 180);
    v[i] = static_cast<uint8_t>(60 + (i * 29) % 160);
  }
  std::vector<uint8_t> expected(64 * 64 * 4, 0);
  for (int y = 0; y < kH * kScale; ++y) {
    for (int x = 0; x < kW * kScale; ++x) {
      const int lx = x / kScale;
      const int ly = y / kScale;
      const double yy = luma[ly * kW + lx] / 255.0 - 16.0 / 255.0;
      const double uu = u[(ly / 2) * (kW / 2) + lx / 2] / 255.0 - 0.5;
      const double vv = v[(ly / 2) * (kW / 2) + lx / 2] / 255.0 - 0.5;
      const double rgb[3] = {1.164384 * yy + 1.596027 * vv, 1.164384 * yy - 0.391762 * uu - 0.812968 * vv,
                             1.164384 * yy + 2.017232 * uu};
      uint8_t* p = &expected[((y + 8) * 64 + x + 8) * 4];
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<uint8_t>(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255));
      p[3] = 255;
    }
  }
  for (int format : {1, 2}) {
    GPUCase gpuCase;
    gpuCase.name = format == 1 ? "yuv_i420" : "yuv_nv12";
    gpuCase.drawGPU = [&, format](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto scene = std::make_shared<ProgramScene>();
      auto* a = scene->arena.allocator();
      scene->geometry = scene->arena.adopt(
          DefaultGeometryProcessor::Make(a, {1, 1, 1, 1}, AAType::None, Matrix::I(), Matrix::I()));
      std::vector<std::shared_ptr<GPUTexture>> planes = {
          MakeRGBATexture(context, kW, kH, luma, PixelFormat::ALPHA_8)};
      if (format == 1) {
        planes.push_back(MakeRGBATexture(context, kW / 2, kH / 2, u, PixelFormat::ALPHA_8));
        planes.push_back(MakeRGBATexture(context, kW / 2, kH / 2, v, PixelFormat::ALPHA_8));
      } else {
        std::vector<uint8_t> uv;
        for (size_t i = 0; i < u.size(); ++i) uv.insert(uv.end(), {u[i], v[i]});
        planes.push_back(MakeRGBATexture(context, kW / 2, kH / 2, uv, PixelFormat::RG_88));
      }
      auto view = std::make_shared<YUVTextureView>(planes, format, 0);
      auto proxy = std::make_shared<FixedTextureProxy>(view, PixelFormat::RGBA_8888);
      auto uvMatrix = Matrix::MakeTrans(-8, -8);
      uvMatrix.postScale(1.0f / kScale, 1.0f / kScale);
      TextureSamplingArgs sampling;
      sampling.minFilterMode = sampling.magFilterMode = FilterMode::Nearest;
      scene->processors = {scene->arena.adopt(TextureEffect::Make(a, proxy, sampling, uvMatrix))};
      scene->numColor = 1;
      scene->vertices = QuadStrip(Rect::MakeXYWH(8, 8, kW * kScale, kH * kScale));
      RecordScene(context, target, scene);
    };
    gpuCase.drawCairo = [expected](cairo_t* cr) { WriteCairoPixels(cr, expected, 64, 64); };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << gpuCase.name;
  }
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// An 8 x 6 image shown 4 times larger at (8, 8) and tiled over the whole 64 x 64 target, against
// cairo's extend modes on the image (or on the subset's part of it).
TEST(TiledTextureEffectTest, TileModesAndSubsetsMatchCairoPatterns) {
  constexpr int kW = 8;
  constexpr int kH = 6;
  constexpr float kScale = 4;
  const auto rgba = TestImage(kW, kH);
  struct Case {
    const char* name;
    AddressMode tile;
    FilterMode filter;
    std::optional<Rect> subset;
  };
  const Rect subset = Rect::MakeLTRB(1, 1, 6, 5);
  const Case cases[] = {
      {"tiled_repeat_nearest", AddressMode::Repeat, FilterMode::Nearest, {}},
      {"tiled_repeat_linear", AddressMode::Repeat, FilterMode::Linear, {}},
      {"tiled_mirror_nearest", AddressMode::MirrorRepeat, FilterMode::Nearest, {}},
      {"tiled_decal_nearest", AddressMode::ClampToBorder, FilterMode::Nearest, {}},
      {"tiled_repeat_nearest_subset", AddressMode::Repeat, FilterMode::Nearest, subset},
      {"tiled_repeat_linear_subset", AddressMode::Repeat, FilterMode::Linear, subset},
      {"tiled_mirror_nearest_subset", AddressMode::MirrorRepeat, FilterMode::Nearest, subset},
      {"tiled_mirror_linear_subset", AddressMode::MirrorRepeat, FilterMode::Linear, subset},
      {"tiled_clamp_nearest_subset", AddressMode::ClampToEdge, FilterMode::Nearest, subset},
      {"tiled_decal_nearest_subset", AddressMode::ClampToBorder, FilterMode::Nearest, subset},
  };
  for (const auto& c : cases) {
    GPUCase gpuCase;
    gpuCase.name = c.name;
    gpuCase.drawGPU = [c, rgba](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      auto scene = std::make_shared<ProgramScene>();
      auto* a = scene->arena.allocator();
      scene->geometry = scene->arena.adopt(
          DefaultGeometryProcessor::Make(a, {1, 1, 1, 1}, AAType::None, Matrix::I(), Matrix::I()));
      auto texture = MakeRGBATexture(context, kW, kH, rgba);
      auto proxy =
          std::make_shared<FixedTextureProxy>(std::make_shared<TextureView>(texture, ImageOrigin::TopLeft));
      auto uv = Matrix::MakeTrans(-8, -8);
      uv.postScale(1 / kScale, 1 / kScale);
      TextureSamplingArgs sampling;
      sampling.minFilterMode = sampling.magFilterMode = c.filter;
      sampling.subset = c.subset;
      auto* effect = TiledTextureEffect::Make(a, proxy, c.tile, c.tile, sampling, uv);
      ASSERT_NE(effect, nullptr);
      scene->processors = {scene->arena.adopt(effect)};
      scene->numColor = 1;
      scene->vertices = QuadStrip(Rect::MakeWH(64, 64));
      RecordScene(context, target, scene);
    };
    gpuCase.drawCairo = [c, rgba](cairo_t* cr) {
      const cairo_extend_t extends[] = {CAIRO_EXTEND_PAD, CAIRO_EXTEND_REPEAT, CAIRO_EXTEND_REFLECT,
                                        CAIRO_EXTEND_NONE};
      auto* pattern =
          ImagePattern(rgba, kW, kH, kScale, c.subset, extends[static_cast<int>(c.tile)], c.filter);
      cairo_set_source(cr, pattern);
      cairo_paint(cr);
      cairo_pattern_destroy(pattern);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << c.name;
  }
}

TEST(TiledTextureEffectTest, SamplingDecisions) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto texture = MakeRGBATexture(context, 100, 50, std::vector<uint8_t>(100 * 50 * 4));
  TextureView view(texture, ImageOrigin::TopLeft);
  using Mode = TiledTextureEffect::ShaderMode;
  SamplerState linear = {AddressMode::Repeat, AddressMode::ClampToEdge, FilterMode::Linear,
                         FilterMode::Linear, MipmapMode::None};
  TiledTextureEffect::Sampling whole(&view, linear, Rect::MakeWH(100, 50), false);
  EXPECT_EQ(whole.shaderModeX, Mode::None);
  EXPECT_EQ(whole.hwWrapModeX, AddressMode::Repeat);
  TiledTextureEffect::Sampling part(&view, linear, Rect::MakeLTRB(10, 0, 90, 50), false);
  EXPECT_EQ(part.shaderModeX, Mode::RepeatLinearNone);
  EXPECT_EQ(part.hwWrapModeX, AddressMode::ClampToEdge);
  EXPECT_EQ(part.shaderClamp.left, 10.5f);
  EXPECT_EQ(part.shaderClamp.right, 89.5f);
  auto nearest = linear;
  nearest.minFilterMode = nearest.magFilterMode = FilterMode::Nearest;
  TiledTextureEffect::Sampling snapped(&view, nearest, Rect::MakeLTRB(10.2f, 0, 89.7f, 50), false);
  EXPECT_EQ(snapped.shaderSubset.left, 10.0f);
  EXPECT_EQ(snapped.shaderSubset.right, 90.0f);
  TiledTextureEffect::Sampling thin(&view, linear, Rect::MakeLTRB(5.2f, 0, 5.4f, 50), false);
  EXPECT_FLOAT_EQ(thin.shaderClamp.left, 5.3f);
  EXPECT_FLOAT_EQ(thin.shaderClamp.right, 5.3f);
  auto decal = linear;
  decal.wrapModeX = AddressMode::ClampToBorder;
  EXPECT_EQ(TiledTextureEffect::Sampling(&view, decal, Rect::MakeWH(100, 50), false).shaderModeX,
            Mode::ClampToBorderFilter);
  EXPECT_EQ(TiledTextureEffect::Sampling(&view, decal, Rect::MakeWH(100, 50), true).shaderModeX, Mode::None);
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(AlphaStepColorFilterTest, ThresholdsEqualityAndProcessor) {
  auto negative = ColorFilter::MakeAlphaStep(-0.5f);
  auto zero = ColorFilter::MakeAlphaStep(0);
  auto half = ColorFilter::MakeAlphaStep(0.5f);
  EXPECT_EQ(half->type(), 2);
  EXPECT_TRUE(negative->isEqual(*zero));
  EXPECT_FALSE(half->isEqual(*zero));
  EXPECT_TRUE(zero->affectsTransparentBlack());
  EXPECT_FALSE(half->affectsTransparentBlack());
  EXPECT_FALSE(half->isAlphaUnchanged());
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* processor = half->asFragmentProcessor(scope.context(), nullptr);
  ASSERT_NE(processor, nullptr);
  EXPECT_EQ(processor->name(), "AlphaStepFragmentProcessor");
  processor->~FragmentProcessor();
}

TEST(ComposeColorFilterTest, QueriesEqualityAndProcessors) {
  using Mode = ConstColorProcessor::InputMode;
  auto half = std::make_shared<ConstantFilter>(Color{0.5f, 0.5f, 0.5f, 0.5f}, Mode::ModulateRGBA);
  auto tint = std::make_shared<ConstantFilter>(Color{0.2f, 0.4f, 0.6f, 0.8f}, Mode::ModulateA, true);
  EXPECT_EQ(ColorFilter::Compose(half, nullptr), half);
  EXPECT_EQ(ColorFilter::Compose(nullptr, tint), tint);
  EXPECT_EQ(ColorFilter::Compose(nullptr, nullptr), nullptr);
  auto composed = ColorFilter::Compose(tint, half);
  auto again =
      ColorFilter::Compose(std::make_shared<ConstantFilter>(Color{0.2f, 0.4f, 0.6f, 0.8f}, Mode::ModulateA),
                           std::make_shared<ConstantFilter>(Color{0.5f, 0.5f, 0.5f, 0.5f}, Mode::Ignore));
  EXPECT_EQ(composed->type(), 3);
  EXPECT_TRUE(composed->isEqual(*again));
  EXPECT_FALSE(composed->isEqual(*tint));
  EXPECT_FALSE(ColorFilter::Compose(half, tint)->isEqual(*composed));
  // The inner filter lifting transparent black is enough; alpha stays only when both keep it.
  EXPECT_TRUE(composed->affectsTransparentBlack());
  EXPECT_FALSE(composed->isAlphaUnchanged());
  EXPECT_TRUE(ColorFilter::Compose(half, half)->isAlphaUnchanged());

  // Inner first: the tint scaled by the input alpha, then halved.
  GPUCase gpuCase;
  gpuCase.width = 4;
  gpuCase.height = 4;
  gpuCase.drawGPU = [composed](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    auto scene = std::make_shared<ProgramScene>();
    scene->geometry = scene->arena.adopt(DefaultGeometryProcessor::Make(
        scene->arena.allocator(), {0.5f, 0.5f, 0.5f, 0.5f}, AAType::None, Matrix::I(), Matrix::I()));
    scene->processors = {scene->arena.adopt(composed->asFragmentProcessor(context, nullptr))};
    scene->numColor = 1;
    scene->mode = BlendMode::Src;
    scene->vertices = QuadStrip(Rect::MakeWH(4, 4));
    RecordScene(context, target, scene);
  };
  ScopedTestContext scope;
  const auto pixels = RenderGPUCase(scope, gpuCase);
  ASSERT_GE(pixels.size(), 4u);
  ExpectNear({pixels[0], pixels[1], pixels[2], pixels[3]}, Bytes(0.05, 0.1, 0.15, 0.2), "compose");
}

}  // namespace
}  // namespace vexa
