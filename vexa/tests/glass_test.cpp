#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/glass_refraction_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/glass_refraction_fragment_processor.h"
#include "vexa/src/gpu/glass_sdf_geometry_fragment_processor.h"
#include "vexa/src/gpu/glass_udf_geometry_fragment_processor.h"
#include "vexa/src/gpu/glass_udf_tent_blur_fragment_processor.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/shader_builder.h"
#include "vexa/src/gpu/texture_effect.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/image_draw_util.h"
#include "vexa/tests/shader_text_check.h"

namespace vexa {
namespace {

using Owned = PlacementPtr<FragmentProcessor>;

TEST(GlassTest, PackedValuesSurviveEightBitChannels) {
  const float values[] = {0.0f, 1e-6f, 0.25f, 1.0f / 3.0f, 0.5f, 0.77777f, 0.999f, kGlassMaxPacked};
  for (float value : values) {
    SCOPED_TRACE(value);
    float rgb[3];
    GlassPack24(value, rgb);
    // What an 8-bit texture keeps of each channel.
    for (float& channel : rgb) {
      EXPECT_GE(channel, -1e-6f);
      EXPECT_LE(channel, 1.0f);
      channel = std::round(channel * 255.0f) / 255.0f;
    }
    EXPECT_NEAR(GlassUnpack24(rgb), value, 2e-7f);
  }
  // Out-of-range values are clamped before packing.
  float rgb[3];
  GlassPack24(1.5f, rgb);
  EXPECT_NEAR(GlassUnpack24(rgb), kGlassMaxPacked, 1e-6f);
  GlassPack24(-0.5f, rgb);
  EXPECT_EQ(GlassUnpack24(rgb), 0.0f);
}

TEST(GlassTest, MaskScaleTable) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Row {
    float a, b, c, d, scale;
  };
  const Row rows[] = {
      {1000, 500, 2000, 256, 1.0f},   // fits: never enlarged
      {4000, 1000, 2000, 256, 0.5f},  // long side capped
      {4000, 200, 2000, 256, 0.5f},   // short side would grow past the long-side cap
      {1000, 100, 2000, 256, 2.0f},   // short side raised, long side capped at c
      {500, 200, 2000, 256, 1.28f},   // short side raised to d
      {500, 200, 2000, 0, 1.0f},      // no minimum
      {kNaN, 200, 2000, 256, 0},     {500, kInf, 2000, 256, 0}, {500, 200, kNaN, 256, 0},
      {500, 200, 2000, kInf, 0},     {0, 200, 2000, 256, 0},    {500, -1, 2000, 256, 0},
      {500, 200, 0, 256, 0},         {500, 200, 2000, -1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.a << " " << row.b << " " << row.c << " " << row.d);
    EXPECT_FLOAT_EQ(GlassMaskScale(row.a, row.b, row.c, row.d), row.scale);
  }
}

TEST(GlassTest, FieldDescriptionValidity) {
  GlassUDFParams params;
  params.mask = MakePixelImage(4, 4, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 255}; });
  params.maskWidth = 4;
  params.maskHeight = 4;
  params.right = 4;
  params.bottom = 4;
  params.radiusA0 = params.radiusA1 = 1;
  EXPECT_TRUE(params.isValid());
  struct Row {
    const char* name;
    std::function<void(GlassUDFParams&)> change;
    bool valid;
  };
  const Row rows[] = {
      {"no mask", [](GlassUDFParams& p) { p.mask = nullptr; }, false},
      {"zero mask width", [](GlassUDFParams& p) { p.maskWidth = 0; }, false},
      {"empty bounds", [](GlassUDFParams& p) { p.right = p.left; }, false},
      {"NaN bounds", [](GlassUDFParams& p) { p.bottom = std::nanf(""); }, false},
      {"mode 0 without A1", [](GlassUDFParams& p) { p.radiusA1 = 0; }, false},
      {"mode 1 reads B radii", [](GlassUDFParams& p) { p.mode = 1; }, false},
      {"mode 1 with B radii",
       [](GlassUDFParams& p) {
         p.mode = 1;
         p.radiusB0 = p.radiusB1 = 2;
       },
       true},
      {"mode 2",
       [](GlassUDFParams& p) {
         p.mode = 2;
         p.radiusB0 = p.radiusB1 = 2;
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GlassUDFParams changed = params;
    row.change(changed);
    EXPECT_EQ(changed.isValid(), row.valid);
  }
}

TEST(GlassTest, EveryProcessorVariantCompiles) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context* context = scope.context();
  BlockAllocator* allocator = context->drawingAllocator();
  auto proxy = RenderTargetProxy::Make(context, 16, 16)->asTextureProxy();
  auto texture = [&] { return TextureEffect::Make(allocator, proxy, {}); };
  std::vector<std::pair<std::string, Owned>> variants;
  for (int coarse = 0; coarse <= 1; ++coarse) {
    for (int unpack = 0; unpack <= 1; ++unpack) {
      variants.emplace_back("tent coarse " + std::to_string(coarse) + " unpack " + std::to_string(unpack),
                            Owned(GlassUDFTentBlurFragmentProcessor::Make(
                                allocator, texture(), texture(), 2.5f, 3.5f, coarse, 64, unpack, coarse)));
    }
  }
  GlassShapeParams shape{40, 30, 0.5f, 0.3f, 12, 45, 3, 10, false};
  GlassUDFGeometryParams field{40, 30, 0.5f, 0.3f, 12, 45, 3, 1, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {1, 1}};
  for (int light = 0; light <= 1; ++light) {
    shape.lightEnabled = light == 1;
    for (auto kind : {GlassShapeKind::RoundRect, GlassShapeKind::Ellipse}) {
      variants.emplace_back(
          "sdf kind " + std::to_string(static_cast<int>(kind)) + " light " + std::to_string(light),
          Owned(GlassSDFGeometryFragmentProcessor::Make(allocator, kind, shape)));
    }
    variants.emplace_back(
        "udf light " + std::to_string(light),
        Owned(GlassUDFGeometryFragmentProcessor::Make(allocator, proxy, proxy, field, light == 1)));
  }
  for (auto kind : {GlassShapeKind::RoundRect, GlassShapeKind::Ellipse, GlassShapeKind::UDF}) {
    for (float aberration : {0.0099f, 0.01f}) {
      for (float light : {0.0f, 0.5f}) {
        GlassOpticsParams optics;
        optics.chromaticAberration = aberration;
        optics.lightIntensity = light;
        optics.shapeKind = kind;
        FragmentProcessor* geometry =
            kind == GlassShapeKind::UDF
                ? static_cast<FragmentProcessor*>(
                      GlassUDFGeometryFragmentProcessor::Make(allocator, proxy, proxy, field, light > 0))
                : GlassSDFGeometryFragmentProcessor::Make(allocator, kind, shape);
        variants.emplace_back(
            "refraction kind " + std::to_string(static_cast<int>(kind)) + " aberration " +
                std::to_string(aberration) + " light " + std::to_string(light),
            Owned(GlassRefractionFragmentProcessor::Make(allocator, proxy, geometry, optics, Matrix::I())));
      }
    }
  }
  std::vector<BytesKey> keys;
  for (const auto& [name, processor] : variants) {
    SCOPED_TRACE(name);
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(CheckProcessorProgram(context, {processor.get()}));
    BytesKey key;
    processor->computeProcessorKey(context, &key);
    keys.push_back(key);
  }
  // Each variant has a program of its own.
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) {
      EXPECT_FALSE(keys[i] == keys[j]) << variants[i].first << " / " << variants[j].first;
    }
  }
}

TEST(GlassTest, MakeRefusesMissingPartsAndConsumesThem) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  BlockAllocator* allocator = scope.context()->drawingAllocator();
  auto proxy = RenderTargetProxy::Make(scope.context(), 8, 8)->asTextureProxy();
  auto texture = [&] { return TextureEffect::Make(allocator, proxy, {}); };
  // The refused children are destroyed, so the proxy's count falls back to this test's own.
  const long baseline = proxy.use_count();
  EXPECT_EQ(GlassUDFTentBlurFragmentProcessor::Make(nullptr, texture(), texture(), 1, 1, 0, 64, 0, 0),
            nullptr);
  EXPECT_EQ(GlassUDFTentBlurFragmentProcessor::Make(allocator, nullptr, texture(), 1, 1, 0, 64, 0, 0),
            nullptr);
  EXPECT_EQ(GlassUDFTentBlurFragmentProcessor::Make(allocator, texture(), texture(), 0, 1, 0, 64, 0, 0),
            nullptr);
  EXPECT_EQ(
      GlassUDFTentBlurFragmentProcessor::Make(allocator, texture(), texture(), 1, std::nanf(""), 0, 64, 0, 1),
      nullptr);
  EXPECT_EQ(GlassUDFTentBlurFragmentProcessor::Make(allocator, texture(), texture(), 1, 1, 0, 0, 0, 0),
            nullptr);
  EXPECT_EQ(proxy.use_count(), baseline);
  {
    // The active child is kept, the other destroyed.
    Owned coarse(GlassUDFTentBlurFragmentProcessor::Make(allocator, texture(), texture(), 0, 1, 0, 64, 0, 1));
    ASSERT_NE(coarse, nullptr);
    EXPECT_EQ(coarse->numChildProcessors(), 1u);
    EXPECT_EQ(proxy.use_count(), baseline + 1);
  }
  EXPECT_EQ(GlassSDFGeometryFragmentProcessor::Make(allocator, GlassShapeKind::UDF, {}), nullptr);
  EXPECT_EQ(GlassSDFGeometryFragmentProcessor::Make(nullptr, GlassShapeKind::Ellipse, {}), nullptr);
  EXPECT_EQ(GlassUDFGeometryFragmentProcessor::Make(allocator, nullptr, proxy, {}, false), nullptr);
  EXPECT_EQ(GlassUDFGeometryFragmentProcessor::Make(allocator, proxy, nullptr, {}, true), nullptr);
  Owned fineOnly(GlassUDFGeometryFragmentProcessor::Make(allocator, proxy, nullptr, {}, false));
  ASSERT_NE(fineOnly, nullptr);
  EXPECT_EQ(fineOnly->numTextureSamplers(), 1u);
  auto* geometry = GlassSDFGeometryFragmentProcessor::Make(allocator, GlassShapeKind::Ellipse, {});
  EXPECT_EQ(GlassRefractionFragmentProcessor::Make(allocator, nullptr, geometry, {}, Matrix::I()), nullptr);
  EXPECT_EQ(GlassRefractionFragmentProcessor::Make(allocator, proxy, nullptr, {}, Matrix::I()), nullptr);
}

// The CPU tent of a line: weights max(0, r - |t|), normalised.
float Tent(const std::function<float(int)>& value, float radius) {
  float sum = 0;
  float total = 0;
  for (int t = -65; t <= 65; ++t) {
    const float weight = std::max(0.0f, radius - static_cast<float>(std::abs(t)));
    sum += weight * value(t);
    total += weight;
  }
  return sum / total;
}

TEST(GlassTest, TentPassesMatchACpuTentOfTheMask) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context* context = scope.context();
  constexpr int kW = 48;
  constexpr int kH = 40;
  // A disc with a soft rim and a notch, so that neither axis is trivial.
  auto alphaAt = [](int x, int y) -> uint8_t {
    const float d = std::hypot(static_cast<float>(x) - 23.5f, static_cast<float>(y) - 19.5f);
    if (x > 30 && y < 14) return 0;
    return static_cast<uint8_t>(std::clamp((15.0f - d) * 64.0f, 0.0f, 255.0f));
  };
  auto mask = MakePixelImage(kW, kH, [&](int x, int y) {
    return std::array<uint8_t, 4>{0, 0, 0, alphaAt(x, y)};
  });
  auto maskValue = [&](int x, int y) {
    return x < 0 || y < 0 || x >= kW || y >= kH ? 0.0f : static_cast<float>(alphaAt(x, y)) / 255.0f;
  };
  struct Row {
    const char* name;
    int mode;
    float r0, r1;
    float tolerance;
  };
  const Row rows[] = {
      // Fine fields keep far more than 8 bits; what is left is the filtering units' own rounding of
      // the merged taps' weights.
      {"fine, radii 1.5 and 2.5", 0, 1.5f, 2.5f, 1.5e-3f},
      {"fine, radii 4 and 0.5", 0, 4.0f, 0.5f, 1.5e-3f},
      {"coarse, radii 3 and 4.7", 1, 3.0f, 4.7f, 2.5f / 255.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GlassUDFParams params;
    params.mask = mask;
    params.maskWidth = kW;
    params.maskHeight = kH;
    params.left = 6;
    params.top = 4;
    params.right = 42;
    params.bottom = 36;
    params.mode = row.mode;
    (row.mode == 0 ? params.radiusA0 : params.radiusB0) = row.r0;
    (row.mode == 0 ? params.radiusA1 : params.radiusB1) = row.r1;
    auto field = GenerateGlassUDF(context, params);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->width(), 36);
    ASSERT_EQ(field->height(), 32);
    const auto pixels = ReadTargetPixels(context, field->asRenderTargetProxy());
    ASSERT_EQ(pixels.size(), 36u * 32u * 4u);
    float worst = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 36; ++x) {
        const int mx = x + 6;
        const int my = y + 4;
        const float expected =
            Tent([&](int ty) { return Tent([&](int tx) { return maskValue(mx + tx, my + ty); }, row.r0); },
                 row.r1);
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 36 + x) * 4];
        float got = 0;
        if (row.mode == 0) {
          const float rgb[3] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
          got = GlassUnpack24(rgb);
          EXPECT_EQ(p[3], 0);
        } else {
          got = p[3] / 255.0f;
          EXPECT_EQ(p[0] | p[1] | p[2], 0);
        }
        worst = std::max(worst, std::fabs(got - std::min(expected, kGlassMaxPacked)));
      }
    }
    EXPECT_LE(worst, row.tolerance);
  }
  // Descriptions that make no field: invalid ones, bounds past any texture (or not finite) and
  // bounds that miss the mask.
  GlassUDFParams valid;
  valid.mask = mask;
  valid.maskWidth = kW;
  valid.maskHeight = kH;
  valid.right = 10;
  valid.bottom = 10;
  valid.radiusA0 = valid.radiusA1 = 2;
  ASSERT_NE(GenerateGlassUDF(context, valid), nullptr);
  struct Failing {
    const char* name;
    std::function<void(GlassUDFParams&)> change;
  };
  const Failing failing[] = {
      {"no mask", [](GlassUDFParams& p) { p.mask = nullptr; }},
      {"huge bounds", [](GlassUDFParams& p) { p.right = 1e30f; }},
      {"infinite bounds", [](GlassUDFParams& p) { p.bottom = std::numeric_limits<float>::infinity(); }},
      {"huge radius", [](GlassUDFParams& p) { p.radiusA1 = 1e30f; }},
      {"bounds beside the mask",
       [](GlassUDFParams& p) {
         p.left = 500;
         p.right = 510;
       }},
  };
  for (const auto& row : failing) {
    SCOPED_TRACE(row.name);
    GlassUDFParams changed = valid;
    row.change(changed);
    EXPECT_EQ(GenerateGlassUDF(context, changed), nullptr);
  }
  EXPECT_EQ(GenerateGlassUDF(nullptr, valid), nullptr);
}

// Feeds its child the pixel position scaled into glass UV and writes the child's offset over
// the refraction distance to red and its direction to green and blue (0.5 + d / 2).
class GlassProbe final : public FragmentProcessor {
 public:
  GlassProbe(FragmentProcessor* child, float width, float height, float refractionDistance)
      : FragmentProcessor(ProcessorClassID<GlassProbe>()),
        transform_(Matrix::MakeScale(1 / width, 1 / height)),
        refractionDistance_(refractionDistance) {
    addCoordTransform(&transform_);
    registerChildProcessor(child);
  }
  std::string name() const override { return "GlassProbe"; }
  void emitCode(EmitArgs& args) const override {
    auto* fsb = args.fragBuilder;
    const auto coord = fsb->emitPerspTextCoord(args.transformedCoords[0]);
    std::string geometry = "probeGeometry";
    emitChild(0, "vec4(" + coord + ", 0.0, 0.0)", &geometry, args);
    fsb->codeAppendf("%s = vec4(%s.z / %f, 0.5 + 0.5 * %s.xy, 1.0);", args.outputColor.c_str(),
                     geometry.c_str(), refractionDistance_, geometry.c_str());
  }

 private:
  CoordTransform transform_;
  float refractionDistance_;
};

TEST(GlassTest, AnalyticOffsetsFollowTheExactDistance) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context* context = scope.context();
  constexpr int kSize = 64;
  struct Row {
    const char* name;
    GlassShapeKind kind;
    float cornerRadius;
    // The exact signed distance from the outline at glass coordinates (px, py).
    std::function<float(float, float)> distance;
  };
  const Row rows[] = {
      {"circle", GlassShapeKind::Ellipse, 0, [](float px, float py) { return std::hypot(px, py) - 28.0f; }},
      {"rounded square", GlassShapeKind::RoundRect, 10,
       [](float px, float py) {
         const float dx = std::fabs(px) - 28 + 10;
         const float dy = std::fabs(py) - 28 + 10;
         return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f) - 10;
       }},
  };
  const float rd = 12;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Half sizes 28: the shape covers the middle 56 pixels of the 64-pixel target, whose glass
    // units are 56/64 of a pixel.
    GlassShapeParams shape{28, 28, 1.0f, 0.0f, rd, 0, 1, row.cornerRadius, false};
    auto* geometry = GlassSDFGeometryFragmentProcessor::Make(context->drawingAllocator(), row.kind, shape);
    ASSERT_NE(geometry, nullptr);
    auto* probe = context->drawingAllocator()->make<GlassProbe>(geometry, 64.0f, 64.0f, rd);
    auto target = RenderTargetProxy::Make(context, kSize, kSize);
    ASSERT_TRUE(context->drawingManager()->fillRenderTarget(target, probe));
    const auto pixels = ReadTargetPixels(context, target);
    ASSERT_FALSE(pixels.empty());
    int worst = 0;
    int inside = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Glass coordinates of the pixel centre (V is flipped: py grows upwards).
        const float px = (x + 0.5f) / kSize * 56 - 28;
        const float py = (1 - (y + 0.5f) / kSize) * 56 - 28;
        const float sdf = row.distance(px, py);
        float expected = 0;
        if (sdf < 0) {
          ++inside;
          const float heightT = std::clamp((rd + sdf) / rd, 0.0f, 1.0f);
          expected = std::min(std::pow(heightT, 3.5f), 0.999f);
        }
        const int got = pixels[(static_cast<size_t>(y) * kSize + x) * 4];
        worst = std::max(worst, std::abs(got - static_cast<int>(std::lround(expected * 255))));
      }
    }
    EXPECT_GT(inside, 2000);
    EXPECT_LE(worst, 2);
    // Just inside the right edge on the centre row the direction points left (inwards).
    const uint8_t* edge = &pixels[(static_cast<size_t>(32) * kSize + 61) * 4];
    EXPECT_LE(edge[1], 2);
    EXPECT_NEAR(edge[2], 128, 3);
  }
}

// Vertical stripes 4 pixels wide, opaque.
std::array<uint8_t, 4> Stripes(int x, int) {
  return (x / 4) % 2 == 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
}

TEST(GlassTest, RefractionFilterBendsTheBackdropOnlyNearTheEdge) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context* context = scope.context();
  constexpr int kSize = 64;
  auto source = MakePixelImage(kSize, kSize, Stripes);
  auto mask = MakePixelImage(kSize, kSize, [](int x, int y) {
    const bool in = x >= 8 && x < 56 && y >= 8 && y < 56;
    return std::array<uint8_t, 4>{0, 0, 0, static_cast<uint8_t>(in ? 255 : 0)};
  });
  struct Row {
    const char* name;
    GlassShapeKind kind;
  };
  for (const Row& row : {Row{"rounded rectangle", GlassShapeKind::RoundRect},
                         Row{"ellipse", GlassShapeKind::Ellipse}, Row{"mask fields", GlassShapeKind::UDF}}) {
    SCOPED_TRACE(row.name);
    GlassOpticsParams optics;
    optics.glassSize = {kSize, kSize};
    optics.maxOffset = 6;
    optics.lightIntensity = 0.5f;
    optics.shapeKind = row.kind;
    optics.displacementScale = {1, 1};
    GlassShapeParams shape{32, 32, 0.8f, 0.0f, 10, 30, 2, 8, true};
    GlassUDFGeometryParams fieldGeometry{32, 32,     0.8f,   0.0f,   10,     30,    2,
                                         1,  {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}};
    GlassUDFParams refraction;
    GlassUDFParams edge;
    if (row.kind == GlassShapeKind::UDF) {
      refraction = {mask, kSize, kSize, 0, 0, kSize, kSize, 6, 6, 0, 0, 0};
      edge = {mask, kSize, kSize, 0, 0, kSize, kSize, 0, 0, 2, 2, 1};
    }
    GlassRefractionImageFilter filter(optics, shape, fieldGeometry, refraction, edge);
    EXPECT_EQ(filter.filterBounds(Rect::MakeWH(10, 10)), Rect::MakeLTRB(-6, -6, 16, 16));
    FPArgs args;
    args.context = context;
    args.drawRect = Rect::MakeWH(kSize, kSize);
    auto* processor = filter.asFragmentProcessor(source, args, {}, SrcRectConstraint::Fast, nullptr);
    ASSERT_NE(processor, nullptr);
    auto target = RenderTargetProxy::Make(context, kSize, kSize);
    ASSERT_TRUE(context->drawingManager()->fillRenderTarget(target, processor));
    const auto pixels = ReadTargetPixels(context, target);
    ASSERT_FALSE(pixels.empty());
    int changedNearEdge = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const auto expected = Stripes(x, y);
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
        const bool differs = std::abs(p[0] - expected[0]) > 3 || std::abs(p[2] - expected[2]) > 3;
        const bool centre = x >= 26 && x < 38 && y >= 26 && y < 38;
        if (centre) {
          EXPECT_FALSE(differs) << x << "," << y;
        }
        if (differs && (x < 16 || x >= 48)) ++changedNearEdge;
      }
    }
    EXPECT_GT(changedNearEdge, 20);
  }
  // A field that is asked for but cannot be made is reported and gives no processor; a mask-field
  // glass without its refraction field gives none either, silently.
  GlassOpticsParams optics;
  optics.shapeKind = GlassShapeKind::UDF;
  optics.lightIntensity = 0.5f;
  const GlassUDFParams beside = {mask, kSize, kSize, 500, 0, 520, 20, 2, 2, 0, 0, 0};
  const GlassUDFParams edge = {mask, kSize, kSize, 0, 0, kSize, kSize, 0, 0, 2, 2, 1};
  FPArgs args;
  args.context = context;
  struct Failing {
    const char* name;
    GlassUDFParams refraction;
    GlassUDFParams edge;
    const char* message;
  };
  const Failing failing[] = {
      {"refraction field fails", beside, edge,
       "GlassRefractionImageFilter: Failed to generate the refraction UDF.\n"},
      {"edge light field fails", edge, beside,
       "GlassRefractionImageFilter: Failed to generate the edge light UDF.\n"},
      {"no refraction field", {}, edge, ""},
      {"light without an edge field", edge, {}, ""},
  };
  for (const auto& row : failing) {
    SCOPED_TRACE(row.name);
    GlassRefractionImageFilter filter(optics, {}, {}, row.refraction, row.edge);
    testing::internal::CaptureStderr();
    auto* processor = filter.asFragmentProcessor(source, args, {}, SrcRectConstraint::Fast, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
    EXPECT_EQ(processor, nullptr);
  }
  GlassRefractionImageFilter filter(optics, {}, {}, edge, edge);
  EXPECT_EQ(filter.asFragmentProcessor(nullptr, args, {}, SrcRectConstraint::Fast, nullptr), nullptr);
  args.context = nullptr;
  EXPECT_EQ(filter.asFragmentProcessor(source, args, {}, SrcRectConstraint::Fast, nullptr), nullptr);
}

// On a large backdrop the undisplaced middle of the glass samples the backdrop texel for texel:
// coordinates keep their precision across a 1024-texel texture.
TEST(GlassTest, LargeBackdropsAreSampledTexelForTexel) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context* context = scope.context();
  constexpr int kSize = 1024;
  auto texel = [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 11 + x * 3),
                                  static_cast<uint8_t>((x ^ y) * 5), 255};
  };
  auto source = MakePixelImage(kSize, kSize, texel);
  GlassOpticsParams optics;
  optics.glassSize = {kSize, kSize};
  optics.maxOffset = 8;
  optics.shapeKind = GlassShapeKind::Ellipse;
  const GlassShapeParams shape{kSize / 2, kSize / 2, 0.8f, 0.0f, 40, 0, 2, 0, false};
  GlassRefractionImageFilter filter(optics, shape, {}, {}, {});
  FPArgs args;
  args.context = context;
  args.drawRect = Rect::MakeWH(kSize, kSize);
  auto* processor = filter.asFragmentProcessor(source, args, {}, SrcRectConstraint::Fast, nullptr);
  ASSERT_NE(processor, nullptr);
  auto target = RenderTargetProxy::Make(context, kSize, kSize);
  ASSERT_TRUE(context->drawingManager()->fillRenderTarget(target, processor));
  const auto pixels = ReadTargetPixels(context, target);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize) * kSize * 4);
  int mismatches = 0;
  for (int y = 384; y < 640; ++y) {
    for (int x = 384; x < 640; ++x) {
      const auto expected = texel(x, y);
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
      for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - expected[c]) > 1) ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vexa
