#include "vexa/src/core/transformed_shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/src/core/color_filter_shader.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/default_geometry_processor.h"
#include "vexa/tests/gpu_test_harness.h"
#include "vexa/tests/gpu_test_processors.h"

namespace vexa {
namespace {

// Paints a texture whose texels are one unit each in shader space (clamped at the edges); may be
// opaque or one plain colour for the queries. Records the arguments of its last processor request.
class TexelShader final : public Shader {
 public:
  TexelShader(std::shared_ptr<GPUTexture> texture, int size, bool opaque = false,
              std::optional<Color> plain = std::nullopt)
      : texture_(std::move(texture)), size_(size), opaque_(opaque), plain_(plain) {}

  bool isOpaque() const override { return opaque_; }
  bool asColor(Color* color) const override {
    if (!plain_) return false;
    *color = *plain_;
    return true;
  }
  int32_t type() const override { return 100; }
  bool isEqual(const Shader& other) const override {
    return other.type() == 100 && static_cast<const TexelShader&>(other).texture_ == texture_ &&
           static_cast<const TexelShader&>(other).opaque_ == opaque_;
  }
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>&) const override {
    ++requests;
    drawScale = args.drawScale;
    uv = uvMatrix != nullptr ? std::optional<Matrix>(*uvMatrix) : std::nullopt;
    if (texture_ == nullptr) return nullptr;
    auto toTexture = uvMatrix != nullptr ? *uvMatrix : Matrix::I();
    toTexture.postScale(1.0f / size_, 1.0f / size_);
    return MakeInAllocator<TextureFragmentProcessor>(args.context->drawingAllocator(), texture_, toTexture);
  }

  mutable int requests = 0;
  mutable float drawScale = 0;
  mutable std::optional<Matrix> uv;

 private:
  std::shared_ptr<GPUTexture> texture_;
  int size_ = 1;
  bool opaque_ = false;
  std::optional<Color> plain_;
};

using Mode = ConstColorProcessor::InputMode;

TEST(TransformedShaderTest, WrappingFoldsAndForwards) {
  auto plain = std::make_shared<TexelShader>(nullptr, 1, true, Color{0.1f, 0.2f, 0.3f, 1});
  EXPECT_EQ(TransformedShader::MakeFrom(nullptr, Matrix::MakeScale(2)), nullptr);
  EXPECT_EQ(TransformedShader::MakeFrom(plain, Matrix::I()), plain);
  EXPECT_EQ(plain->makeWithMatrix(Matrix::I()), plain);
  // A translation alone is not the identity.
  auto moved = plain->makeWithMatrix(Matrix::MakeTrans(3, 0));
  ASSERT_NE(moved, plain);
  EXPECT_EQ(moved->type(), TransformedShader::kType);
  EXPECT_TRUE(moved->isOpaque());
  Color color;
  ASSERT_TRUE(moved->asColor(&color));
  EXPECT_EQ(color, (Color{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(moved->makeWithMatrix(Matrix::I()), moved);

  // A second matrix applies after the first, in one wrapper over the same source.
  auto twice = moved->makeWithMatrix(Matrix::MakeScale(2));
  auto* folded = static_cast<TransformedShader*>(twice.get());
  ASSERT_EQ(twice->type(), TransformedShader::kType);
  EXPECT_EQ(folded->source(), plain);
  EXPECT_EQ(folded->matrix(), Matrix::MakeAll(2, 0, 6, 0, 2, 0, 0, 0, 1));
  // Undoing the matrix gives the source back.
  EXPECT_EQ(moved->makeWithMatrix(Matrix::MakeTrans(-3, 0)), plain);

  EXPECT_TRUE(moved->isEqual(*TransformedShader::MakeFrom(plain, Matrix::MakeTrans(3, 0))));
  EXPECT_FALSE(moved->isEqual(*TransformedShader::MakeFrom(plain, Matrix::MakeTrans(4, 0))));
  EXPECT_FALSE(moved->isEqual(*plain));
  EXPECT_FALSE(plain->isEqual(*moved));

  // A shader that is not held by a shared pointer has nothing to wrap.
  TexelShader loose(nullptr, 1);
  EXPECT_EQ(loose.makeWithMatrix(Matrix::MakeScale(2)), nullptr);
  EXPECT_EQ(loose.makeWithColorFilter(nullptr), nullptr);
}

TEST(TransformedShaderTest, ProcessorArgumentsThroughTheInverse) {
  auto source = std::make_shared<TexelShader>(nullptr, 1);
  auto matrix = Matrix::MakeScale(2, 4);
  matrix.postTranslate(6, 8);
  auto shader = TransformedShader::MakeFrom(source, matrix);
  FPArgs args;
  args.drawScale = 1.5f;
  const auto uv = Matrix::MakeTrans(1, 2);
  EXPECT_EQ(shader->asFragmentProcessor(args, &uv, nullptr), nullptr);
  ASSERT_EQ(source->requests, 1);
  EXPECT_FLOAT_EQ(source->drawScale, 6.0f);
  ASSERT_TRUE(source->uv.has_value());
  // The uv matrix maps first, then the inverse: (x + 1 - 6) / 2, (y + 2 - 8) / 4.
  EXPECT_EQ(*source->uv, Matrix::MakeAll(0.5f, 0, -2.5f, 0, 0.25f, -1.5f, 0, 0, 1));
  EXPECT_EQ(shader->asFragmentProcessor(args, nullptr, nullptr), nullptr);
  EXPECT_EQ(*source->uv, Matrix::MakeAll(0.5f, 0, -3, 0, 0.25f, -2, 0, 0, 1));

  // A matrix that flattens x cannot be undone: no processor, the source is never asked.
  auto flat = TransformedShader::MakeFrom(source, Matrix::MakeScale(0, 1));
  EXPECT_EQ(flat->asFragmentProcessor(args, nullptr, nullptr), nullptr);
  EXPECT_EQ(source->requests, 2);
}

TEST(ColorFilterShaderTest, WrappingQueriesAndEquality) {
  auto opaque = std::make_shared<TexelShader>(nullptr, 1, true);
  auto keepsAlpha =
      std::make_shared<ConstantFilter>(Color{0.5f, 0.5f, 0.5f, 0.5f}, Mode::ModulateRGBA, false);
  auto setsAlpha = std::make_shared<ConstantFilter>(Color{0.25f, 0.25f, 0.25f, 0.25f}, Mode::Ignore, true);
  EXPECT_EQ(opaque->makeWithColorFilter(nullptr), opaque);

  struct Case {
    const char* name;
    std::shared_ptr<Shader> shader;
    std::shared_ptr<ColorFilter> filter;
    bool opaque;
  };
  const Case cases[] = {
      {"opaque, alpha kept", opaque, keepsAlpha, true},
      {"opaque, alpha set", opaque, setsAlpha, false},
      {"translucent, alpha kept", std::make_shared<TexelShader>(nullptr, 1, false), keepsAlpha, false},
  };
  for (const auto& c : cases) {
    auto filtered = c.shader->makeWithColorFilter(c.filter);
    ASSERT_NE(filtered, nullptr) << c.name;
    EXPECT_EQ(filtered->type(), ColorFilterShader::kType) << c.name;
    EXPECT_EQ(filtered->isOpaque(), c.opaque) << c.name;
    Color color;
    EXPECT_FALSE(filtered->asColor(&color)) << c.name;
  }

  auto filtered = opaque->makeWithColorFilter(keepsAlpha);
  auto same = std::make_shared<TexelShader>(nullptr, 1, true)
                  ->makeWithColorFilter(std::make_shared<ConstantFilter>(Color{0.5f, 0.5f, 0.5f, 0.5f},
                                                                         Mode::ModulateRGBA, false));
  EXPECT_TRUE(filtered->isEqual(*same));
  EXPECT_FALSE(filtered->isEqual(*opaque));
  EXPECT_FALSE(opaque->isEqual(*filtered));
  EXPECT_FALSE(filtered->isEqual(*opaque->makeWithColorFilter(setsAlpha)));
  EXPECT_FALSE(
      filtered->isEqual(*std::make_shared<TexelShader>(nullptr, 1, false)->makeWithColorFilter(keepsAlpha)));

  // Moving a filtered shader moves the shader inside and keeps the filter.
  auto moved = filtered->makeWithMatrix(Matrix::MakeTrans(2, 0));
  ASSERT_EQ(moved->type(), ColorFilterShader::kType);
  const auto& inner = static_cast<ColorFilterShader&>(*moved);
  EXPECT_EQ(inner.colorFilter(), keepsAlpha);
  ASSERT_EQ(inner.shader()->type(), TransformedShader::kType);
  EXPECT_EQ(static_cast<TransformedShader&>(*inner.shader()).source(), opaque);
  EXPECT_EQ(filtered->makeWithMatrix(Matrix::I())->type(), ColorFilterShader::kType);
  EXPECT_TRUE(filtered->makeWithMatrix(Matrix::I())->isEqual(*filtered));
}

// 4 x 4 premultiplied texels: opaque, translucent and fully transparent ones.
std::vector<uint8_t> Texels() {
  std::vector<uint8_t> texels(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) {
    const uint8_t alpha = i % 3 == 0 ? 255 : (i % 3 == 1 ? 128 : 0);
    texels[i * 4 + 0] = static_cast<uint8_t>((i * 37 % 256) * alpha / 255);
    texels[i * 4 + 1] = static_cast<uint8_t>((i * 91 % 256) * alpha / 255);
    texels[i * 4 + 2] = static_cast<uint8_t>((255 - i * 16) * alpha / 255);
    texels[i * 4 + 3] = alpha;
  }
  return texels;
}

// Draws a shader's processor over the whole target, replacing what is there.
void DrawShader(Context* context, const std::shared_ptr<RenderTargetProxy>& target, const Shader& shader,
                const Matrix* uv, int size) {
  auto scene = std::make_shared<ProgramScene>();
  scene->geometry = scene->arena.adopt(DefaultGeometryProcessor::Make(
      scene->arena.allocator(), {1, 1, 1, 1}, AAType::None, Matrix::I(), Matrix::I()));
  FPArgs args;
  args.context = context;
  auto* processor = shader.asFragmentProcessor(args, uv, nullptr);
  ASSERT_NE(processor, nullptr);
  scene->processors = {scene->arena.adopt(processor)};
  scene->numColor = 1;
  scene->mode = BlendMode::Src;
  scene->vertices = QuadStrip(Rect::MakeWH(static_cast<float>(size), static_cast<float>(size)));
  RecordScene(context, target, scene);
}

// The texels under matrix as a new cairo pattern, nearest and clamped like the GPU sampler.
cairo_pattern_t* TexelPattern(const Matrix& matrix, cairo_surface_t** image) {
  *image = CairoImage(Texels(), 4, 4);
  auto* pattern = cairo_pattern_create_for_surface(*image);
  Matrix inverse;
  EXPECT_TRUE(matrix.invert(&inverse));
  cairo_matrix_t patternMatrix;
  cairo_matrix_init(&patternMatrix, inverse.getScaleX(), inverse.getSkewY(), inverse.getSkewX(),
                    inverse.getScaleY(), inverse.getTranslateX(), inverse.getTranslateY());
  cairo_pattern_set_matrix(pattern, &patternMatrix);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  return pattern;
}

TEST(TransformedShaderTest, DrawsThroughItsMatricesLikeCairo) {
  auto inverted = [](const Matrix& m) {
    Matrix inverse;
    EXPECT_TRUE(m.invert(&inverse));
    return inverse;
  };
  struct Case {
    std::string name;
    std::vector<Matrix> matrices;  // applied in turn through makeWithMatrix
    std::optional<Matrix> uv;
  };
  const std::vector<Case> cases = {
      {"scale and translate", {Matrix::MakeAll(2, 0, 4, 0, 2, 2, 0, 0, 1)}, std::nullopt},
      {"nested", {Matrix::MakeScale(2), Matrix::MakeTrans(3, 1)}, std::nullopt},
      {"quarter turn", {Matrix::MakeAll(0, -2, 8, 2, 0, 0, 0, 0, 1)}, std::nullopt},
      {"uv first", {Matrix::MakeScale(3)}, Matrix::MakeTrans(2, -1)},
  };
  constexpr int kSize = 16;
  for (const auto& c : cases) {
    auto total = Matrix::I();
    for (const auto& m : c.matrices) total.postConcat(m);
    GPUCase gpuCase;
    gpuCase.name = c.name;
    gpuCase.width = kSize;
    gpuCase.height = kSize;
    gpuCase.drawGPU = [c](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      std::shared_ptr<Shader> shader =
          std::make_shared<TexelShader>(MakeRGBATexture(context, 4, 4, Texels()), 4);
      for (const auto& m : c.matrices) shader = shader->makeWithMatrix(m);
      ASSERT_EQ(shader->type(), TransformedShader::kType);
      DrawShader(context, target, *shader, c.uv ? &*c.uv : nullptr, kSize);
    };
    gpuCase.drawCairo = [c, total, inverted](cairo_t* cr) {
      // Device p shows shader point total^-1(uv(p)).
      const auto matrix = c.uv ? Matrix::Concat(inverted(*c.uv), total) : total;
      cairo_surface_t* image = nullptr;
      auto* pattern = TexelPattern(matrix, &image);
      cairo_set_source(cr, pattern);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_pattern_destroy(pattern);
      cairo_surface_destroy(image);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << c.name;
  }
}

TEST(ColorFilterShaderTest, FilterDrawsInsideTheShadersAlphaLikeCairo) {
  // Premultiplied (0.2, 0.4, 0.6, 0.8); unpremultiplied for cairo.
  const Color tint{0.2f, 0.4f, 0.6f, 0.8f};
  struct Case {
    const char* name;
    Mode mode;
    bool liftsBlack;
  };
  // The constant colour ignoring its input lifts transparent black, so it is masked by the
  // texels' alpha; halving every channel keeps transparent black and is composed alone.
  const Case cases[] = {{"constant, masked", Mode::Ignore, true}, {"halved", Mode::ModulateRGBA, false}};
  constexpr int kSize = 16;
  for (const auto& c : cases) {
    const Color filterColor = c.liftsBlack ? tint : Color{0.5f, 0.5f, 0.5f, 0.5f};
    GPUCase gpuCase;
    gpuCase.name = c.name;
    gpuCase.width = kSize;
    gpuCase.height = kSize;
    gpuCase.drawGPU = [c, filterColor](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
      std::shared_ptr<Shader> texels =
          std::make_shared<TexelShader>(MakeRGBATexture(context, 4, 4, Texels()), 4);
      auto shader =
          texels->makeWithMatrix(Matrix::MakeScale(4))
              ->makeWithColorFilter(std::make_shared<ConstantFilter>(filterColor, c.mode, c.liftsBlack));
      DrawShader(context, target, *shader, nullptr, kSize);
    };
    gpuCase.drawCairo = [c](cairo_t* cr) {
      cairo_surface_t* image = nullptr;
      auto* pattern = TexelPattern(Matrix::MakeScale(4), &image);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      if (c.liftsBlack) {
        cairo_set_source_rgba(cr, 0.25, 0.5, 0.75, 0.8);
        cairo_mask(cr, pattern);
      } else {
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, 0.5);
      }
      cairo_pattern_destroy(pattern);
      cairo_surface_destroy(image);
    };
    EXPECT_TRUE(CheckGPUCase(gpuCase)) << c.name;
  }
}

}  // namespace
}  // namespace vexa
