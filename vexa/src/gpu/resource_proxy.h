#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/pixel_format.h"
#include "vexa/src/gpu/resource.h"

namespace vexa {

class Context;
class RenderTargetProxy;
class TextureView;

// What recorded drawing holds instead of a GPU resource; it receives the resource when a task of
// the flush makes it, or on first use.
class ResourceProxy {
 public:
  virtual ~ResourceProxy() = default;
  virtual Context* getContext() const { return context_; }

  const std::shared_ptr<Resource>& resource() const { return resource_; }
  void setResource(std::shared_ptr<Resource> resource) { resource_ = std::move(resource); }
  const UniqueKey& uniqueKey() const { return uniqueKey_; }

 protected:
  friend class ProxyProvider;

  Context* context_ = nullptr;
  std::shared_ptr<Resource> resource_;
  UniqueKey uniqueKey_;
};

// A proxy of a GPU buffer (vertices, indices, instances, read-back).
class GPUBufferProxy : public ResourceProxy {};

class TextureProxy : public ResourceProxy {
 public:
  TextureProxy(int width, int height, PixelFormat format, bool mipmapped, ImageOrigin origin)
      : width_(width),
        height_(height),
        backingStoreWidth_(width),
        backingStoreHeight_(height),
        format_(format),
        mipmapped_(mipmapped),
        origin_(origin) {}

  virtual int width() const { return width_; }
  virtual int height() const { return height_; }
  virtual ImageOrigin origin() const { return origin_; }
  virtual bool hasMipmaps() const { return mipmapped_; }
  virtual bool isAlphaOnly() const { return format_ == PixelFormat::ALPHA_8; }
  virtual std::shared_ptr<RenderTargetProxy> asRenderTargetProxy() const { return nullptr; }
  virtual std::shared_ptr<TextureView> getTextureView() const;
  virtual HardwareBufferRef getHardwareBuffer() const { return nullptr; }

  int backingStoreWidth() const { return backingStoreWidth_; }
  int backingStoreHeight() const { return backingStoreHeight_; }
  PixelFormat format() const { return format_; }

 protected:
  friend class ProxyProvider;

  int width_ = 0;
  int height_ = 0;
  int backingStoreWidth_ = 0;
  int backingStoreHeight_ = 0;
  PixelFormat format_ = PixelFormat::Unknown;
  bool mipmapped_ = false;
  ImageOrigin origin_ = ImageOrigin::TopLeft;
};

// A texture whose pixels come from later drawing or copies, made on first use.
class DeferredTextureProxy : public TextureProxy {
 public:
  using TextureProxy::TextureProxy;

  // Makes the texture on the first call (a failed attempt is retried on the next).
  std::shared_ptr<TextureView> getTextureView() const override;

 protected:
  virtual std::shared_ptr<TextureView> onMakeTexture(Context* context) const;
};

// A texture proxy over a hardware buffer, retained for the proxy's life.
class HardwareBufferTextureProxy final : public TextureProxy {
 public:
  HardwareBufferTextureProxy(HardwareBufferRef hardwareBuffer, int width, int height, PixelFormat format);
  ~HardwareBufferTextureProxy() override;

  std::shared_ptr<TextureView> getTextureView() const override;
  HardwareBufferRef getHardwareBuffer() const override { return hardwareBuffer_; }

 private:
  HardwareBufferRef hardwareBuffer_ = nullptr;
};

}  // namespace vexa
