#include "vexa/src/core/blur_image_filter.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/image.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/fragment_processor.h"
#include "vexa/src/gpu/gaussian_blur_fragment_processor.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_effect.h"

namespace vexa {
namespace {

constexpr float kMaxBlurSigma = 10.0f;
constexpr float kNearlyZero = 1.0f / 4096.0f;
// A single two-dimensional pass only for small sigmas on small targets.
constexpr float kMax2DSigma = 2.0f;
constexpr int kMax2DTargetSize = 64;

Rect RoundOut(const Rect& r) {
  return Rect::MakeLTRB(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
}

SamplingArgs BlurSampling(TileMode tileMode) {
  SamplingArgs args;
  args.tileModeX = tileMode;
  args.tileModeY = tileMode;
  args.sampling = SamplingOptions{FilterMode::Linear, MipmapMode::Linear};
  args.constraint = SrcRectConstraint::Fast;
  return args;
}

std::shared_ptr<RenderTargetProxy> MakeTarget(Context* context, int width, int height, bool alphaOnly,
                                              bool mipmapped, BackingFit fit) {
  return RenderTargetProxy::Make(context, width, height, alphaOnly, 1, mipmapped, ImageOrigin::TopLeft,
                                 fit == BackingFit::Approx);
}

}  // namespace

float MaxBlurSigma() {
  return kMaxBlurSigma;
}

std::shared_ptr<ImageFilter> ImageFilter::Blur(float blurrinessX, float blurrinessY, TileMode tileMode) {
  if (!(blurrinessX >= 0) || !(blurrinessY >= 0) || (blurrinessX == 0 && blurrinessY == 0)) {
    return nullptr;
  }
  return std::make_shared<BlurImageFilter>(blurrinessX, blurrinessY, tileMode);
}

Rect BlurImageFilter::onFilterBounds(const Rect& rect, MapDirection) const {
  Rect result = rect;
  result.outset(2 * blurrinessX_, 2 * blurrinessY_);
  return result;
}

FragmentProcessor* BlurImageFilter::asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                                        const SamplingOptions& sampling,
                                                        SrcRectConstraint constraint,
                                                        const Matrix* uvMatrix) const {
  return ImageFilter::asFragmentProcessor(std::move(source), args, sampling, constraint, uvMatrix);
}

FragmentProcessor* BlurImageFilter::makeSourceProcessor(const std::shared_ptr<Image>& source,
                                                        const Rect& drawBounds, const Point& scale,
                                                        const TPArgs& args) const {
  Matrix toSource = Matrix::MakeScale(1 / scale.x, 1 / scale.y);
  toSource.postTranslate(drawBounds.left, drawBounds.top);
  const Rect scaled =
      Rect::MakeLTRB(std::round(drawBounds.left * scale.x), std::round(drawBounds.top * scale.y),
                     std::round(drawBounds.right * scale.x), std::round(drawBounds.bottom * scale.y));
  FPArgs fpArgs;
  fpArgs.context = args.context;
  fpArgs.renderFlags = args.renderFlags;
  fpArgs.drawRect = Rect::MakeWH(scaled.width(), scaled.height());
  fpArgs.drawScale = std::max(scale.x, scale.y);
  const SamplingArgs sampling = BlurSampling(tileMode_);
  FragmentProcessor* processor = source->asFragmentProcessor(fpArgs, sampling, &toSource);
  if (processor == nullptr || processor->numCoordTransforms() == 1) {
    return processor;
  }
  auto target = MakeTarget(args.context, static_cast<int>(scaled.width()), static_cast<int>(scaled.height()),
                           source->isAlphaOnly(), false, BackingFit::Approx);
  if (target == nullptr ||
      !args.context->drawingManager()->fillRenderTarget(target, processor, args.renderFlags)) {
    return nullptr;
  }
  return MakeTiledTextureProcessor(args.context, target->asTextureProxy(), sampling, Matrix::I(),
                                   source->isAlphaOnly());
}

std::shared_ptr<TextureProxy> BlurImageFilter::lockTextureProxy(std::shared_ptr<Image> source,
                                                                const Rect& clip, const TPArgs& args) const {
  if (source == nullptr || args.context == nullptr || clip.isEmpty()) {
    return nullptr;
  }
  Context* context = args.context;
  // 1. The part of the source the clip's blur reads.
  Rect drawBounds = onFilterBounds(clip, MapDirection::Reverse);
  if (!drawBounds.intersect(onFilterBounds(source->bounds(), MapDirection::Reverse))) {
    return nullptr;
  }
  drawBounds = RoundOut(drawBounds);
  // 2. The target's size at the draw scale.
  const float drawScale = std::max(args.drawScale, 0.0f);
  float targetW = clip.width();
  float targetH = clip.height();
  if (std::fabs(drawScale - 1) > kNearlyZero) {
    targetW *= drawScale;
    targetH *= drawScale;
  }
  targetW = std::ceil(targetW);
  targetH = std::ceil(targetH);
  if (!(targetW >= 1) || !(targetH >= 1) || targetW > 1e9f || targetH > 1e9f) {
    return nullptr;
  }
  const float kx = targetW / clip.width();
  const float ky = targetH / clip.height();
  // 3. Sigmas of one pass, and the downscale that keeps them within the pass limit.
  const bool shrinks = kx < 1 || ky < 1;
  const float effectiveX = shrinks ? blurrinessX_ * kx : blurrinessX_;
  const float effectiveY = shrinks ? blurrinessY_ * ky : blurrinessY_;
  const float sx = std::min(effectiveX, kMaxBlurSigma);
  const float sy = std::min(effectiveY, kMaxBlurSigma);
  const float downX = blurrinessX_ == 0 ? 1 : sx / blurrinessX_;
  const float downY = blurrinessY_ == 0 ? 1 : sy / blurrinessY_;
  // 4. The scaled draw bounds and their exact scale.
  const Rect scaledBounds = RoundOut(Rect::MakeLTRB(drawBounds.left * downX, drawBounds.top * downY,
                                                    drawBounds.right * downX, drawBounds.bottom * downY));
  const Point scale = {scaledBounds.width() / drawBounds.width(),
                       scaledBounds.height() / drawBounds.height()};
  // 5. The source.
  FragmentProcessor* sourceProcessor = makeSourceProcessor(source, drawBounds, scale, args);
  if (sourceProcessor == nullptr) {
    return nullptr;
  }
  // 6. From a target pixel to the scaled source.
  Matrix outMatrix = Matrix::MakeScale(clip.width() * scale.x / targetW, clip.height() * scale.y / targetH);
  outMatrix.postTranslate((clip.left - drawBounds.left) * scale.x, (clip.top - drawBounds.top) * scale.y);
  // 7.
  const bool sameSize = std::fabs(scaledBounds.width() - targetW) <= kNearlyZero &&
                        std::fabs(scaledBounds.height() - targetH) <= kNearlyZero;
  const bool identityUV = sameSize && outMatrix.isIdentity();
  const bool blurBoth = sx > 0 && sy > 0;
  const bool translateUV = !identityUV && blurBoth && outMatrix.isTranslate();
  const bool alphaOnly = source->isAlphaOnly();
  const int targetWidth = static_cast<int>(targetW);
  const int targetHeight = static_cast<int>(targetH);
  BlockAllocator* allocator = context->drawingAllocator();

  // 8. One two-dimensional pass.
  const bool edgesCovered = !blurBoth || tileMode_ == TileMode::Clamp || tileMode_ == TileMode::Decal ||
                            (clip.top - drawBounds.top >= std::ceil(2 * sy) &&
                             drawBounds.bottom - clip.bottom >= std::ceil(2 * sy));
  if (outMatrix.isTranslate() && std::fabs(scale.x - 1) <= kNearlyZero &&
      std::fabs(scale.y - 1) <= kNearlyZero && std::max(sx, sy) <= kMax2DSigma &&
      std::max(targetWidth, targetHeight) <= kMax2DTargetSize && edgesCovered) {
    auto target = MakeTarget(context, targetWidth, targetHeight, alphaOnly, args.mipmapped, args.backingFit);
    auto* blur = GaussianBlur2DFragmentProcessor::Make(
        allocator, sourceProcessor, sx, sy, Point{outMatrix.getTranslateX(), outMatrix.getTranslateY()});
    if (target == nullptr || blur == nullptr) {
      // A refused blur has already destroyed its child.
      PlacementPtr<FragmentProcessor> discarded(blur);
      return nullptr;
    }
    if (!context->drawingManager()->fillRenderTarget(target, blur, args.renderFlags)) {
      return nullptr;
    }
    return target->asTextureProxy();
  }

  // 9. Separable passes.
  auto pass = [&](const std::shared_ptr<RenderTargetProxy>& target, FragmentProcessor* processor, float sigma,
                  int direction) {
    auto* blur = GaussianBlur1DFragmentProcessor::Make(allocator, processor, sigma, direction, 1.0f,
                                                       static_cast<int>(kMaxBlurSigma));
    return blur != nullptr && context->drawingManager()->fillRenderTarget(target, blur, args.renderFlags);
  };
  const bool firstTakesCaller = identityUV && !blurBoth;
  auto first = MakeTarget(
      context, static_cast<int>(scaledBounds.width()), static_cast<int>(scaledBounds.height()), alphaOnly,
      firstTakesCaller && args.mipmapped, firstTakesCaller ? args.backingFit : BackingFit::Approx);
  if (first == nullptr) {
    PlacementPtr<FragmentProcessor> discarded(sourceProcessor);
    return nullptr;
  }
  std::shared_ptr<RenderTargetProxy> last;
  if (blurBoth) {
    if (!pass(first, sourceProcessor, sx, 0)) {
      return nullptr;
    }
    auto* tiled = MakeTiledTextureProcessor(context, first->asTextureProxy(), BlurSampling(tileMode_),
                                            translateUV ? outMatrix : Matrix::I(), alphaOnly);
    const bool atTargetSize = identityUV || translateUV;
    auto second =
        atTargetSize
            ? MakeTarget(context, targetWidth, targetHeight, alphaOnly, identityUV && args.mipmapped,
                         identityUV ? args.backingFit : BackingFit::Approx)
            : MakeTarget(context, static_cast<int>(scaledBounds.width()),
                         static_cast<int>(scaledBounds.height()), alphaOnly, false, BackingFit::Approx);
    if (second == nullptr || tiled == nullptr) {
      if (tiled != nullptr) {
        PlacementPtr<FragmentProcessor> discarded(tiled);
      }
      return nullptr;
    }
    if (!pass(second, tiled, sy, 1)) {
      return nullptr;
    }
    if (atTargetSize) {
      return second->asTextureProxy();
    }
    last = second;
  } else {
    if (!pass(first, sourceProcessor, std::max(sx, sy), sx <= sy ? 1 : 0)) {
      return nullptr;
    }
    if (identityUV) {
      return first->asTextureProxy();
    }
    last = first;
  }
  TextureSamplingArgs resample;
  resample.minFilterMode = FilterMode::Linear;
  resample.magFilterMode = FilterMode::Linear;
  resample.mipmapMode = MipmapMode::Linear;
  resample.constraint = 1;
  auto* effect = TextureEffect::Make(allocator, last->asTextureProxy(), resample, outMatrix);
  auto target = MakeTarget(context, targetWidth, targetHeight, alphaOnly, args.mipmapped, args.backingFit);
  if (effect == nullptr || target == nullptr) {
    if (effect != nullptr) {
      PlacementPtr<FragmentProcessor> discarded(effect);
    }
    return nullptr;
  }
  if (!context->drawingManager()->fillRenderTarget(target, effect, args.renderFlags)) {
    return nullptr;
  }
  return target->asTextureProxy();
}

}  // namespace vexa
