#include "vexa/src/core/image_filter.h"

#include <algorithm>

#include "vexa/src/core/image.h"
#include "vexa/src/core/saturate.h"
#include "vexa/src/core/transform_image.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_effect.h"

namespace vexa {

Rect ImageFilter::filterBounds(const Rect& rect, MapDirection direction) const {
  Rect bounds = onFilterBounds(rect, direction);
  bounds.roundOut();
  return bounds;
}

bool ImageFilter::applyCropRect(const Rect& srcRect, Rect* dstRect, const Rect* clipBounds) const {
  *dstRect = onFilterBounds(srcRect, MapDirection::Forward);
  if (clipBounds == nullptr) {
    return true;
  }
  if (!dstRect->intersect(*clipBounds)) {
    return false;
  }
  dstRect->roundOut();
  return true;
}

std::shared_ptr<TextureProxy> ImageFilter::lockTextureProxy(std::shared_ptr<Image> source,
                                                            const Rect& clipBounds,
                                                            const TPArgs& args) const {
  if (source == nullptr || args.context == nullptr) return nullptr;
  Rect bounds = clipBounds;
  if (args.drawScale < 1.0f) bounds.scale(args.drawScale, args.drawScale);
  if (!RoundOutToInt32(&bounds) || !FitsInt32(static_cast<double>(bounds.width())) ||
      !FitsInt32(static_cast<double>(bounds.height())) || bounds.isEmpty() || clipBounds.isEmpty()) {
    return nullptr;
  }
  const int width = static_cast<int>(bounds.width());
  const int height = static_cast<int>(bounds.height());
  auto renderTarget =
      RenderTargetProxy::Make(args.context, width, height, source->isAlphaOnly(), 1, args.mipmapped,
                              ImageOrigin::TopLeft, args.backingFit == BackingFit::Approx);
  if (renderTarget == nullptr) return nullptr;
  const float sx = static_cast<float>(width) / clipBounds.width();
  const float sy = static_cast<float>(height) / clipBounds.height();
  FPArgs fpArgs;
  fpArgs.context = args.context;
  fpArgs.renderFlags = args.renderFlags;
  fpArgs.drawRect =
      Rect::MakeWH(static_cast<float>(renderTarget->width()), static_cast<float>(renderTarget->height()));
  fpArgs.drawScale = std::max(sx, sy);
  auto uvMatrix = Matrix::MakeScale(1.0f / sx, 1.0f / sy);
  uvMatrix.postTranslate(clipBounds.left, clipBounds.top);
  auto* processor =
      asFragmentProcessor(std::move(source), fpArgs, SamplingOptions{FilterMode::Linear, MipmapMode::Linear},
                          SrcRectConstraint::Fast, &uvMatrix);
  if (processor == nullptr) return nullptr;
  if (!args.context->drawingManager()->fillRenderTarget(renderTarget, processor, args.renderFlags))
    return nullptr;
  return renderTarget->asTextureProxy();
}

FragmentProcessor* ImageFilter::asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                                    const SamplingOptions& sampling,
                                                    SrcRectConstraint constraint,
                                                    const Matrix* uvMatrix) const {
  return makeFPFromTextureProxy(std::move(source), args, sampling, constraint, uvMatrix);
}

FragmentProcessor* ImageFilter::makeFPFromTextureProxy(std::shared_ptr<Image> source, const FPArgs& args,
                                                       const SamplingOptions& sampling,
                                                       SrcRectConstraint constraint,
                                                       const Matrix* uvMatrix) const {
  if (source == nullptr || args.context == nullptr) return nullptr;
  const Rect inputBounds = source->bounds();
  const Rect clipBounds = uvMatrix != nullptr ? uvMatrix->mapRect(args.drawRect) : args.drawRect;
  Rect dstBounds = onFilterBounds(inputBounds, MapDirection::Forward);
  if (!dstBounds.intersect(clipBounds)) return nullptr;
  if (!RoundOutToInt32(&dstBounds)) return nullptr;
  const auto tpArgs =
      TPArgs::Make(args, source->hasMipmaps() && sampling.mipmapMode != MipmapMode::None, BackingFit::Approx);
  const bool alphaOnly = source->isAlphaOnly();
  auto proxy = lockTextureProxy(std::move(source), dstBounds, tpArgs);
  if (proxy == nullptr) return nullptr;
  auto matrix = Matrix::MakeTrans(-dstBounds.left, -dstBounds.top);
  matrix.postScale(static_cast<float>(proxy->width()) / dstBounds.width(),
                   static_cast<float>(proxy->height()) / dstBounds.height());
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  SamplingArgs samplingArgs;
  samplingArgs.tileModeX = TileMode::Decal;
  samplingArgs.tileModeY = TileMode::Decal;
  samplingArgs.sampling = sampling;
  samplingArgs.constraint = constraint;
  if (dstBounds.contains(clipBounds)) samplingArgs.tileModeX = samplingArgs.tileModeY = TileMode::Clamp;
  return MakeTiledTextureProcessor(args.context, std::move(proxy), samplingArgs, matrix, alphaOnly);
}

}  // namespace vexa
