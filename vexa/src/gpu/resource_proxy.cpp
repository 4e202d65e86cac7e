#include "vexa/src/gpu/resource_proxy.h"

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/hardware_buffer.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

std::shared_ptr<TextureView> TextureProxy::getTextureView() const {
  return std::static_pointer_cast<TextureView>(resource_);
}

std::shared_ptr<TextureView> DeferredTextureProxy::getTextureView() const {
  if (resource_ == nullptr) {
    auto view = onMakeTexture(context_);
    if (view != nullptr) {
      if (!uniqueKey_.empty()) view->assignUniqueKey(uniqueKey_);
      const_cast<DeferredTextureProxy*>(this)->resource_ = view;
    }
  }
  return std::static_pointer_cast<TextureView>(resource_);
}

std::shared_ptr<TextureView> DeferredTextureProxy::onMakeTexture(Context* context) const {
  return TextureView::MakeFormat(context, backingStoreWidth_, backingStoreHeight_, nullptr, 0, format_,
                                 mipmapped_, origin_);
}

HardwareBufferTextureProxy::HardwareBufferTextureProxy(HardwareBufferRef hardwareBuffer, int width,
                                                       int height, PixelFormat format)
    : TextureProxy(width, height, format, false, ImageOrigin::TopLeft), hardwareBuffer_(hardwareBuffer) {
  HardwareBufferRetain(hardwareBuffer_);
}

HardwareBufferTextureProxy::~HardwareBufferTextureProxy() {
  HardwareBufferRelease(hardwareBuffer_);
}

std::shared_ptr<TextureView> HardwareBufferTextureProxy::getTextureView() const {
  if (resource_ == nullptr) {
    auto view = TextureView::MakeFromHardwareBuffer(context_, hardwareBuffer_, 0);
    if (view != nullptr) {
      if (!uniqueKey_.empty()) view->assignUniqueKey(uniqueKey_);
      const_cast<HardwareBufferTextureProxy*>(this)->resource_ = view;
    }
  }
  return std::static_pointer_cast<TextureView>(resource_);
}

std::shared_ptr<RenderTargetProxy> RenderTargetProxy::Make(Context* context, int width, int height,
                                                           bool alphaOnly, int sampleCount, bool mipmapped,
                                                           ImageOrigin origin, bool approxFit) {
  if (context == nullptr) return nullptr;
  return context->proxyProvider()->createRenderTargetProxy(
      {}, width, height, alphaOnly ? PixelFormat::ALPHA_8 : PixelFormat::RGBA_8888, sampleCount, mipmapped,
      origin, approxFit ? BackingFit::Approx : BackingFit::Exact, 0);
}

void RenderTargetProxy::onAfterSubmit(Context*) {
  if (auto owner = owner_.lock()) owner->onSubmitted();
}

std::shared_ptr<TextureView> RenderTargetProxy::getDepthStencilTexture(int sampleCount) {
  return cachedDepthStencil(width(), height(), sampleCount);
}

std::shared_ptr<TextureView> RenderTargetProxy::cachedDepthStencil(int width, int height, int sampleCount) {
  if (depthStencil_ != nullptr) return depthStencil_;
  auto* context = getContext();
  if (context == nullptr) return nullptr;
  static const UniqueKey kDomain = UniqueKey::Make();
  const uint32_t words[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                            static_cast<uint32_t>(sampleCount)};
  auto key = UniqueKey::Append(kDomain, words, 3);
  auto* cache = context->resourceCache();
  if (auto found = cache->findUniqueResource(key)) {
    depthStencil_ = std::static_pointer_cast<TextureView>(found);
    return depthStencil_;
  }
  TextureDescriptor descriptor(width, height, PixelFormat::DEPTH24_STENCIL8, false, sampleCount,
                               TextureUsage::RENDER_ATTACHMENT);
  auto texture = context->gpu()->createTexture(descriptor);
  if (texture == nullptr) return nullptr;
  auto view = cache->addToCache(new TextureView(std::move(texture), ImageOrigin::TopLeft));
  view->assignUniqueKey(key);
  depthStencil_ = view;
  return depthStencil_;
}

std::shared_ptr<TextureProxy> RenderTargetProxy::makeTextureProxy(int width, int height) const {
  auto* context = getContext();
  if (context == nullptr) return nullptr;
  auto textureProxy = asTextureProxy();
  const bool mipmapped = textureProxy != nullptr && textureProxy->hasMipmaps();
  return context->proxyProvider()->createTextureProxy({}, width, height, format(), mipmapped, origin());
}

std::shared_ptr<RenderTargetProxy> RenderTargetProxy::makeRenderTargetProxy(int width, int height) const {
  auto* context = getContext();
  if (context == nullptr) return nullptr;
  return context->proxyProvider()->createRenderTargetProxy({}, width, height, format(), sampleCount());
}

Matrix RenderTargetProxy::getOriginTransform() const {
  if (origin() == ImageOrigin::TopLeft) return Matrix::I();
  auto textureProxy = asTextureProxy();
  const float height = static_cast<float>(textureProxy ? textureProxy->backingStoreHeight() : this->height());
  return Matrix::MakeAll(1, 0, 0, 0, -1, height, 0, 0, 1);
}

std::shared_ptr<RenderTargetProxy> TextureRenderTargetProxy::asRenderTargetProxy() const {
  return std::static_pointer_cast<RenderTargetProxy>(weakThis_.lock());
}

std::shared_ptr<TextureProxy> TextureRenderTargetProxy::asTextureProxy() const {
  return std::static_pointer_cast<TextureProxy>(weakThis_.lock());
}

std::shared_ptr<RenderTarget> TextureRenderTargetProxy::getRenderTarget() const {
  auto view = getTextureView();
  return view != nullptr ? view->asRenderTarget() : nullptr;
}

std::shared_ptr<TextureView> TextureRenderTargetProxy::onMakeTexture(Context* context) const {
  if (externallyOwned_) return nullptr;
  auto target = RenderTarget::Make(context, backingStoreWidth_, backingStoreHeight_, format_, sampleCount_,
                                   mipmapped_, origin_);
  if (target == nullptr) {
    PrintError("TextureRenderTargetProxy::onMakeTexture() Failed to create the render target!");
    return nullptr;
  }
  return target->asTextureView();
}

std::shared_ptr<TextureView> BackendTextureRenderTargetProxy::onMakeTexture(Context* context) const {
  const bool adopted = !externallyOwned();
  auto target = TextureRenderTarget::MakeFrom(context, backendTexture_, sampleCount(), origin(), adopted);
  if (target == nullptr) {
    PrintError("BackendTextureRenderTargetProxy::onMakeTexture() Failed to create the render target!");
    return nullptr;
  }
  return target->asTextureView();
}

}  // namespace vexa
