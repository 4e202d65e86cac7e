#include "vexa/src/core/transform_image.h"

#include <cmath>

#include "vexa/src/core/saturate.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

bool RoundOutToInt32(Rect* rect) {
  const double left = std::floor(static_cast<double>(rect->left));
  const double top = std::floor(static_cast<double>(rect->top));
  const double right = std::ceil(static_cast<double>(rect->right));
  const double bottom = std::ceil(static_cast<double>(rect->bottom));
  if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(right) || !FitsInt32(bottom)) return false;
  *rect = Rect::MakeLTRB(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                         static_cast<float>(bottom));
  return true;
}

std::shared_ptr<TextureProxy> TransformImage::lockTextureProxy(const TPArgs& args) const {
  return lockTextureProxyByDrawing(args, bounds(), SamplingOptions{FilterMode::Linear, MipmapMode::Linear});
}

std::shared_ptr<Image> TransformImage::onMakeDecoded(Context* context, bool tryHardware) const {
  auto decoded = source_->onMakeDecoded(context, tryHardware);
  return decoded != nullptr ? onCloneWith(std::move(decoded)) : nullptr;
}

std::shared_ptr<Image> TransformImage::onMakeMipmapped(bool enabled) const {
  auto source = source_->makeMipmapped(enabled);
  return source != nullptr ? onCloneWith(std::move(source)) : nullptr;
}

std::shared_ptr<TextureProxy> TransformImage::lockTextureProxyByDrawing(
    const TPArgs& args, const Rect& rect, const SamplingOptions& sampling) const {
  if (args.context == nullptr) return nullptr;
  Rect scaled = rect;
  if (args.drawScale < 1.0f) scaled.scale(args.drawScale, args.drawScale);
  const double width = std::floor(static_cast<double>(scaled.right) + 0.5) -
                       std::floor(static_cast<double>(scaled.left) + 0.5);
  const double height = std::floor(static_cast<double>(scaled.bottom) + 0.5) -
                        std::floor(static_cast<double>(scaled.top) + 0.5);
  if (!FitsInt32(width) || !FitsInt32(height) || width < 1 || height < 1) return nullptr;
  const int targetWidth = static_cast<int>(width);
  const int targetHeight = static_cast<int>(height);
  auto renderTarget =
      RenderTargetProxy::Make(args.context, targetWidth, targetHeight, isAlphaOnly(), 1, args.mipmapped,
                              ImageOrigin::TopLeft, args.backingFit == BackingFit::Approx);
  if (renderTarget == nullptr) return nullptr;
  auto matrix = Matrix::MakeScale(rect.width() / static_cast<float>(targetWidth),
                                  rect.height() / static_cast<float>(targetHeight));
  matrix.postTranslate(rect.left, rect.top);
  auto uvMatrix = concatUVMatrix(&matrix);
  FPArgs fpArgs;
  fpArgs.context = args.context;
  fpArgs.renderFlags = args.renderFlags;
  fpArgs.drawRect = Rect::MakeWH(static_cast<float>(targetWidth), static_cast<float>(targetHeight));
  const float minScale = uvMatrix.has_value() ? uvMatrix->getMinScale() : 1.0f;
  fpArgs.drawScale = minScale > 0 ? 1.0f / minScale : 1.0f;
  auto* processor =
      source_->makeFragmentProcessor(fpArgs, TileMode::Clamp, TileMode::Clamp, sampling,
                                     SrcRectConstraint::Fast, uvMatrix.has_value() ? &*uvMatrix : nullptr);
  if (processor == nullptr) return nullptr;
  if (!args.context->drawingManager()->fillRenderTarget(renderTarget, processor, args.renderFlags))
    return nullptr;
  return renderTarget->asTextureProxy();
}

FragmentProcessor* TransformImage::sampleDrawnRegion(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                     const Matrix* uvMatrix, const Rect& region,
                                                     bool mipmapped,
                                                     const SamplingOptions& drawSampling) const {
  const auto tpArgs = TPArgs::Make(args, mipmapped, BackingFit::Approx);
  auto proxy = lockTextureProxyByDrawing(tpArgs, region, drawSampling);
  if (proxy == nullptr) return nullptr;
  auto matrix = Matrix::MakeTrans(-region.left, -region.top);
  matrix.postScale(static_cast<float>(proxy->width()) / region.width(),
                   static_cast<float>(proxy->height()) / region.height());
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  return MakeTiledTextureProcessor(args.context, std::move(proxy), samplingArgs, matrix,
                                   source_->isAlphaOnly());
}

}  // namespace vexa
