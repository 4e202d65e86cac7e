#include "vexa/src/core/glass_refraction_image_filter.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/image.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/glass_udf_tent_blur_fragment_processor.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_proxy_image.h"

namespace vexa {
namespace {

constexpr int32_t kMaxTentTaps = 64;

SamplingArgs FieldSampling() {
  SamplingArgs args;
  args.tileModeX = TileMode::Decal;
  args.tileModeY = TileMode::Decal;
  args.sampling = SamplingOptions{FilterMode::Linear, MipmapMode::Linear};
  args.constraint = SrcRectConstraint::Fast;
  return args;
}

// The radius of a pass (0: along x, 1: along y) in the description's mode.
float PassRadius(const GlassUDFParams& params, int pass) {
  if (params.mode == 0) return pass == 0 ? params.radiusA0 : params.radiusA1;
  if (params.mode == 1) return std::max(pass == 0 ? params.radiusB0 : params.radiusB1, 0.0f);
  return 0;
}

std::shared_ptr<TextureProxy> SourceProxy(const std::shared_ptr<Image>& source, Context* context) {
  auto image = source->makeTextureImage(context);
  if (image == nullptr || image->type() != Image::kTextureProxy) return nullptr;
  return static_cast<const TextureProxyImage*>(image.get())->textureProxy();
}

}  // namespace

bool GlassUDFParams::isValid() const {
  if (mask == nullptr || maskWidth <= 0 || maskHeight <= 0 || !(left < right) || !(top < bottom))
    return false;
  if (mode == 0) return radiusA0 > 0 && radiusA1 > 0;
  if (mode == 1) return radiusB0 > 0 && radiusB1 > 0;
  return false;
}

std::shared_ptr<TextureProxy> GenerateGlassUDF(Context* context, const GlassUDFParams& params) {
  if (context == nullptr || !params.isValid()) return nullptr;
  const float fieldW = std::round(params.right - params.left);
  const float fieldH = std::round(params.bottom - params.top);
  // Bounds far past any texture size (or not finite) are refused before they reach integers.
  constexpr float kMaxSide = 1 << 16;
  if (!(fieldW > 0) || !(fieldH > 0) || fieldW > kMaxSide || fieldH > kMaxSide) return nullptr;
  const int fieldWidth = static_cast<int>(fieldW);
  const int fieldHeight = static_cast<int>(fieldH);
  const SamplingArgs sampling = FieldSampling();
  const bool coarse = params.mode == 1;

  const float p2 = std::ceil(PassRadius(params, 1)) + 1;
  const float firstRow = std::floor(params.top - p2);
  const float rowCount = std::round(std::ceil(params.bottom + p2) - firstRow);
  if (!(rowCount > 0) || rowCount > kMaxSide) return nullptr;
  const int rows = static_cast<int>(rowCount);
  auto intermediate =
      RenderTargetProxy::Make(context, fieldWidth, rows, false, 1, false, ImageOrigin::TopLeft);
  if (intermediate == nullptr) return nullptr;

  const float p1 = std::ceil(PassRadius(params, 0)) + 1;
  auto mask = params.mask->makeScaled(params.maskWidth, params.maskHeight,
                                      SamplingOptions{FilterMode::Linear, MipmapMode::Linear});
  if (mask == nullptr) return nullptr;
  Rect region = Rect::MakeLTRB(std::floor(params.left - p1), std::floor(firstRow - 1),
                               std::ceil(params.left + static_cast<float>(fieldWidth) + p1),
                               std::ceil(firstRow + rowCount + 1));
  if (!region.intersect(
          Rect::MakeWH(static_cast<float>(params.maskWidth), static_cast<float>(params.maskHeight)))) {
    return nullptr;
  }
  region = Rect::MakeLTRB(std::round(region.left), std::round(region.top), std::round(region.right),
                          std::round(region.bottom));
  auto subset = mask->makeSubset(region);
  if (subset == nullptr) return nullptr;
  subset = subset->makeRasterized();
  if (subset == nullptr) return nullptr;

  FPArgs maskArgs;
  maskArgs.context = context;
  maskArgs.drawRect = Rect::MakeLTRB(-p1, -1, static_cast<float>(fieldWidth) + p1, rowCount + 1);
  const Matrix toMask = Matrix::MakeTrans(params.left - region.left, firstRow - region.top);
  FragmentProcessor* maskProcessor = subset->asFragmentProcessor(maskArgs, sampling, &toMask);
  if (maskProcessor == nullptr) return nullptr;
  BlockAllocator* allocator = context->drawingAllocator();
  auto* first = GlassUDFTentBlurFragmentProcessor::Make(allocator, coarse ? nullptr : maskProcessor,
                                                        coarse ? maskProcessor : nullptr, params.radiusA0,
                                                        params.radiusB0, 0, kMaxTentTaps, 0, params.mode);
  if (first == nullptr || !context->drawingManager()->fillRenderTarget(intermediate, first)) return nullptr;

  FragmentProcessor* secondInput = MakeTiledTextureProcessor(
      context, intermediate->asTextureProxy(), sampling, Matrix::MakeTrans(0, params.top - firstRow), false);
  if (secondInput == nullptr) return nullptr;
  auto field =
      RenderTargetProxy::Make(context, fieldWidth, fieldHeight, false, 1, false, ImageOrigin::TopLeft);
  if (field == nullptr) {
    PlacementPtr<FragmentProcessor> discarded(secondInput);
    return nullptr;
  }
  auto* second = GlassUDFTentBlurFragmentProcessor::Make(allocator, coarse ? nullptr : secondInput,
                                                         coarse ? secondInput : nullptr, params.radiusA1,
                                                         params.radiusB1, 1, kMaxTentTaps, 1, params.mode);
  if (second == nullptr || !context->drawingManager()->fillRenderTarget(field, second)) return nullptr;
  return field->asTextureProxy();
}

float GlassMaskScale(float a, float b, float c, float d) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return 0;
  if (a <= 0 || b <= 0 || c <= 0 || d < 0) return 0;
  const float s = c / a;
  const float t = std::min(s, 1.0f);
  if (d > t * b) return std::min(d / b, s);
  return t;
}

Rect GlassRefractionImageFilter::onFilterBounds(const Rect& rect, MapDirection) const {
  const float outset = std::max(1.0f, (optics_.chromaticAberration + 1) * optics_.maxOffset);
  const float dx = outset * optics_.displacementScale.x;
  const float dy = outset * optics_.displacementScale.y;
  return Rect::MakeLTRB(rect.left - dx, rect.top - dy, rect.right + dx, rect.bottom + dy);
}

FragmentProcessor* GlassRefractionImageFilter::asFragmentProcessor(std::shared_ptr<Image> source,
                                                                   const FPArgs& args, const SamplingOptions&,
                                                                   SrcRectConstraint,
                                                                   const Matrix* uvMatrix) const {
  if (source == nullptr || args.context == nullptr) return nullptr;
  Context* context = args.context;
  auto sourceProxy = SourceProxy(source, context);
  if (sourceProxy == nullptr) return nullptr;
  std::shared_ptr<TextureProxy> refraction;
  if (refractionField_.isValid()) {
    refraction = GenerateGlassUDF(context, refractionField_);
    if (refraction == nullptr) {
      PrintError("GlassRefractionImageFilter: Failed to generate the refraction UDF.");
      return nullptr;
    }
  }
  std::shared_ptr<TextureProxy> edgeLight;
  if (edgeLightField_.isValid()) {
    edgeLight = GenerateGlassUDF(context, edgeLightField_);
    if (edgeLight == nullptr) {
      PrintError("GlassRefractionImageFilter: Failed to generate the edge light UDF.");
      return nullptr;
    }
  }
  BlockAllocator* allocator = context->drawingAllocator();
  FragmentProcessor* geometry = nullptr;
  if (optics_.shapeKind == GlassShapeKind::UDF) {
    geometry = GlassUDFGeometryFragmentProcessor::Make(allocator, std::move(refraction), std::move(edgeLight),
                                                       fieldGeometry_, optics_.lightIntensity > 0);
  } else {
    geometry = GlassSDFGeometryFragmentProcessor::Make(allocator, optics_.shapeKind, shape_);
  }
  if (geometry == nullptr) return nullptr;
  return GlassRefractionFragmentProcessor::Make(allocator, std::move(sourceProxy), geometry, optics_,
                                                uvMatrix != nullptr ? *uvMatrix : Matrix::I());
}

}  // namespace vexa
