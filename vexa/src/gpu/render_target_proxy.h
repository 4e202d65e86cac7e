#pragma once

#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/backend_objects.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

class RenderTarget;
class RenderTargetProxy;

// An object that can make render-target proxies and wants to hear when drawing into them was
// submitted.
class RenderTargetOwner {
 public:
  virtual ~RenderTargetOwner() = default;
  virtual std::shared_ptr<RenderTargetProxy> makeRenderTargetProxy(Context* context) = 0;
  virtual void onSubmitted() {}
};

// Addresses a render target before it exists on the GPU.
class RenderTargetProxy {
 public:
  static std::shared_ptr<RenderTargetProxy> Make(Context* context, int width, int height,
                                                 bool alphaOnly = false, int sampleCount = 1,
                                                 bool mipmapped = false,
                                                 ImageOrigin origin = ImageOrigin::TopLeft,
                                                 bool approxFit = false);

  virtual ~RenderTargetProxy() = default;
  virtual Context* getContext() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual PixelFormat format() const = 0;
  virtual int sampleCount() const = 0;
  virtual ImageOrigin origin() const = 0;
  virtual bool externallyOwned() const = 0;
  virtual std::shared_ptr<TextureProxy> asTextureProxy() const { return nullptr; }
  virtual std::shared_ptr<TextureView> getTexture() const = 0;
  virtual std::shared_ptr<RenderTarget> getRenderTarget() const = 0;
  virtual void onFlush(Context*) {}
  virtual void onBeforeSubmit(Context*) {}
  virtual void onAfterSubmit(Context* context);
  // The depth-stencil attachment: made on the first request and kept; all targets of one size
  // and sample count share one through the resource cache.
  virtual std::shared_ptr<TextureView> getDepthStencilTexture(int sampleCount);

  // A deferred texture of the size in this target's format and origin (mipmapped when this
  // target's texture is), to receive a copy of the target.
  std::shared_ptr<TextureProxy> makeTextureProxy(int width, int height) const;
  // A top-left render target of the size with this target's format and sample count.
  std::shared_ptr<RenderTargetProxy> makeRenderTargetProxy(int width, int height) const;
  // Maps y to height - y for a bottom-left target.
  Matrix getOriginTransform() const;
  void setOwner(std::weak_ptr<RenderTargetOwner> owner) { owner_ = std::move(owner); }

 protected:
  std::shared_ptr<TextureView> cachedDepthStencil(int width, int height, int sampleCount);

 private:
  std::weak_ptr<RenderTargetOwner> owner_;
  std::shared_ptr<TextureView> depthStencil_;
};

// A texture proxy that can also be drawn into; its texture is a render target made on first use.
class TextureRenderTargetProxy : public DeferredTextureProxy, public RenderTargetProxy {
 public:
  TextureRenderTargetProxy(int width, int height, PixelFormat format, int sampleCount, bool mipmapped,
                           ImageOrigin origin, bool externallyOwned)
      : DeferredTextureProxy(width, height, format, mipmapped, origin),
        sampleCount_(sampleCount),
        externallyOwned_(externallyOwned) {}

  void setWeakThis(std::weak_ptr<TextureRenderTargetProxy> self) { weakThis_ = std::move(self); }

  std::shared_ptr<RenderTargetProxy> asRenderTargetProxy() const override;
  std::shared_ptr<TextureProxy> asTextureProxy() const override;
  Context* getContext() const override { return context_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  PixelFormat format() const override { return format_; }
  int sampleCount() const override { return sampleCount_; }
  ImageOrigin origin() const override { return origin_; }
  bool externallyOwned() const override { return externallyOwned_; }
  std::shared_ptr<TextureView> getTexture() const override { return getTextureView(); }
  std::shared_ptr<RenderTarget> getRenderTarget() const override;
  std::shared_ptr<TextureView> getDepthStencilTexture(int sampleCount) override {
    return cachedDepthStencil(backingStoreWidth_, backingStoreHeight_, sampleCount);
  }

 protected:
  std::shared_ptr<TextureView> onMakeTexture(Context* context) const override;

 private:
  std::weak_ptr<TextureRenderTargetProxy> weakThis_;
  int sampleCount_ = 1;
  bool externallyOwned_ = false;
};

// A render target over a texture the application made; adopted ones become the library's.
class BackendTextureRenderTargetProxy final : public TextureRenderTargetProxy {
 public:
  BackendTextureRenderTargetProxy(const BackendTexture& backendTexture, PixelFormat format, int sampleCount,
                                  ImageOrigin origin, bool adopted)
      : TextureRenderTargetProxy(backendTexture.width(), backendTexture.height(), format, sampleCount, false,
                                 origin, !adopted),
        backendTexture_(backendTexture) {}

 protected:
  std::shared_ptr<TextureView> onMakeTexture(Context* context) const override;

 private:
  BackendTexture backendTexture_;
};

}  // namespace vexa
