#include "vexa/src/core/surface.h"

#include <algorithm>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/pixmap.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/pixel_format.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/render_target_source.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/src/gpu/texture_proxy_image.h"

namespace vexa {

std::shared_ptr<Surface> Surface::MakeFrom(Context* context, int width, int height, bool alphaOnly,
                                           int sampleCount, bool mipmapped, uint32_t renderFlags,
                                           std::shared_ptr<ColorSpace> colorSpace) {
  return Make(context, width, height, alphaOnly ? ColorType::Alpha8 : ColorType::RGBA8888, sampleCount,
              mipmapped, renderFlags, std::move(colorSpace));
}

std::shared_ptr<Surface> Surface::Make(Context* context, int width, int height, ColorType colorType,
                                       int sampleCount, bool mipmapped, uint32_t renderFlags,
                                       std::shared_ptr<ColorSpace> colorSpace) {
  if (context == nullptr) return nullptr;
  if (colorType != ColorType::Alpha8 && colorType != ColorType::RGBA8888 &&
      colorType != ColorType::BGRA8888) {
    return nullptr;
  }
  auto proxy = context->proxyProvider()->createRenderTargetProxy(
      {}, width, height, ColorTypeToPixelFormat(colorType), sampleCount, mipmapped, ImageOrigin::TopLeft,
      BackingFit::Exact, renderFlags);
  if (proxy == nullptr) return nullptr;
  return std::shared_ptr<Surface>(new Surface(std::move(proxy), renderFlags, true, std::move(colorSpace)));
}

std::shared_ptr<Surface> Surface::MakeFromBackend(Context* context, const BackendTexture& backendTexture,
                                                  ImageOrigin origin, int sampleCount, uint32_t renderFlags,
                                                  std::shared_ptr<ColorSpace> colorSpace) {
  if (context == nullptr) return nullptr;
  auto proxy = context->proxyProvider()->wrapBackendRenderTarget(backendTexture, sampleCount, origin, false);
  return MakeFromRenderTarget(std::move(proxy), renderFlags, false, std::move(colorSpace));
}

std::shared_ptr<Surface> Surface::MakeFromRenderTarget(std::shared_ptr<RenderTargetProxy> renderTarget,
                                                       uint32_t renderFlags, bool clearAll,
                                                       std::shared_ptr<ColorSpace> colorSpace) {
  if (renderTarget == nullptr || renderTarget->getContext() == nullptr) return nullptr;
  return std::shared_ptr<Surface>(
      new Surface(std::move(renderTarget), renderFlags, clearAll, std::move(colorSpace)));
}

std::shared_ptr<Surface> Surface::MakeFromSource(Context* context, std::shared_ptr<RenderTargetSource> source,
                                                 uint32_t renderFlags) {
  if (context == nullptr || source == nullptr) return nullptr;
  bool existed = false;
  auto proxy = context->sourceRenderTarget(source.get(), &existed);
  if (proxy == nullptr) return nullptr;
  auto colorSpace = source->colorSpace();
  return std::shared_ptr<Surface>(
      new Surface(std::move(proxy), renderFlags, !existed, std::move(colorSpace), std::move(source)));
}

Surface::Surface(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags, bool clearAll,
                 std::shared_ptr<ColorSpace> colorSpace, std::shared_ptr<RenderTargetSource> source)
    : uniqueID_(UniqueID::Next()),
      source_(std::move(source)),
      renderContext_(std::make_unique<RenderContext>(std::move(renderTarget), renderFlags, clearAll, this,
                                                     std::move(colorSpace))) {}

Surface::~Surface() = default;

Context* Surface::getContext() const {
  return renderContext_->renderTarget()->getContext();
}

uint32_t Surface::renderFlags() const {
  return renderContext_->renderFlags();
}

int Surface::width() const {
  return renderContext_->renderTarget()->width();
}

int Surface::height() const {
  return renderContext_->renderTarget()->height();
}

int Surface::origin() const {
  return static_cast<int>(renderContext_->renderTarget()->origin());
}

const std::shared_ptr<ColorSpace>& Surface::colorSpace() const {
  return renderContext_->colorSpace();
}

Canvas* Surface::getCanvas() {
  if (canvas_ == nullptr) canvas_ = std::make_unique<Canvas>(renderContext_.get(), this);
  return canvas_.get();
}

std::shared_ptr<RenderTargetProxy> Surface::reconciledRenderTarget() {
  auto renderTarget = renderContext_->renderTarget();
  if (source_ == nullptr || renderTarget == nullptr) return renderTarget;
  auto* context = getContext();
  auto matched = context->matchSourceRenderTarget(source_.get(), renderTarget);
  if (matched == nullptr) return nullptr;
  if (matched != renderTarget) {
    renderContext_->flush();
    renderContext_->replaceRenderTarget(matched, nullptr);
  }
  // Other surfaces over the source may have drawing of their own open for the target.
  context->drawingManager()->closeOpsRecorders(matched);
  return matched;
}

std::shared_ptr<Image> Surface::makeImageSnapshot() {
  if (cachedImage_ != nullptr) return cachedImage_;
  auto renderTarget = reconciledRenderTarget();
  if (renderTarget == nullptr) return nullptr;
  renderContext_->flush();
  auto texture = renderTarget->asTextureProxy();
  if (texture == nullptr || renderTarget->externallyOwned() || source_ != nullptr) {
    // The snapshot of a target the library does not own, or that a source owns, is always a copy.
    texture = renderTarget->makeTextureProxy(renderTarget->width(), renderTarget->height());
    if (texture == nullptr) return nullptr;
    getContext()->drawingManager()->addRenderTargetCopyTask(renderTarget, texture, 0, 0);
  }
  cachedImage_ = TextureProxyImage::Make(std::move(texture), renderContext_->colorSpace());
  return cachedImage_;
}

bool Surface::aboutToDraw(bool discardContent) {
  if (cachedImage_ == nullptr) return true;
  auto snapshot = std::move(cachedImage_);
  if (snapshot.use_count() == 1) return true;
  const auto& renderTarget = renderContext_->renderTarget();
  // Snapshots of such targets are copies already; the drawing stays in the owner's target.
  if (renderTarget->externallyOwned() || source_ != nullptr) return true;
  auto copy = renderTarget->makeRenderTargetProxy(renderTarget->width(), renderTarget->height());
  if (copy == nullptr) {
    PrintError("Surface::aboutToDraw(): Failed to make a copy of the renderTarget!");
    return false;
  }
  renderContext_->replaceRenderTarget(std::move(copy), discardContent ? nullptr : std::move(snapshot));
  return true;
}

std::shared_ptr<SurfaceReadback> Surface::asyncReadPixels(const Rect& rect) {
  if (source_ != nullptr && !source_->acceptsReadback()) return nullptr;
  auto renderTarget = reconciledRenderTarget();
  if (renderTarget == nullptr || !(rect.right > rect.left && rect.bottom > rect.top) || rect.left < 0 ||
      rect.top < 0 || rect.right > static_cast<float>(renderTarget->width()) ||
      rect.bottom > static_cast<float>(renderTarget->height())) {
    return nullptr;
  }
  renderContext_->flush();
  return SurfaceReadback::Record(renderTarget, renderTarget->getOriginTransform().mapRect(rect));
}

bool Surface::readPixels(const ImageInfo& dstInfo, void* dstPixels, int srcX, int srcY) {
  if (dstPixels == nullptr || dstInfo.isEmpty()) return false;
  // The destination rectangle that the target, placed at (-srcX, -srcY), covers.
  const int64_t left = std::max<int64_t>(0, -static_cast<int64_t>(srcX));
  const int64_t top = std::max<int64_t>(0, -static_cast<int64_t>(srcY));
  const int64_t right = std::min<int64_t>(dstInfo.width(), static_cast<int64_t>(width()) - srcX);
  const int64_t bottom = std::min<int64_t>(dstInfo.height(), static_cast<int64_t>(height()) - srcY);
  if (right <= left || bottom <= top) return false;
  const auto subWidth = static_cast<int>(right - left);
  const auto subHeight = static_cast<int>(bottom - top);
  const auto srcRect =
      Rect::MakeXYWH(static_cast<float>(std::max(srcX, 0)), static_cast<float>(std::max(srcY, 0)),
                     static_cast<float>(subWidth), static_cast<float>(subHeight));
  auto readback = asyncReadPixels(srcRect);
  if (readback == nullptr) return false;
  auto* context = getContext();
  const bool flipY = renderContext_->renderTarget()->origin() == ImageOrigin::BottomLeft;
  const void* pixels =
      readback->status(context) == ReadbackStatus::Failed ? nullptr : readback->lockPixels(context, flipY);
  if (pixels == nullptr) {
    PrintError("Surface::readPixels() Failed to read the pixels from the surface!");
    return false;
  }
  auto* dst = static_cast<uint8_t*>(dstPixels) + static_cast<size_t>(top) * dstInfo.rowBytes() +
              static_cast<size_t>(left) * static_cast<size_t>(dstInfo.bytesPerPixel());
  const auto subInfo = ImageInfo::Make(subWidth, subHeight, dstInfo.colorType(), dstInfo.alphaType(),
                                       dstInfo.rowBytes(), dstInfo.colorSpace());
  const bool copied = Pixmap(readback->info().makeColorSpace(colorSpace()), pixels).readPixels(subInfo, dst);
  readback->unlockPixels(context);
  return copied;
}

}  // namespace vexa
