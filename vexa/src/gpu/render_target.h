#pragma once

#include <memory>

#include "vexa/src/gpu/texture_view.h"

namespace vexa {

class Context;

// A texture that can be drawn into, with an optional multisampled companion that render passes
// draw into and resolve from.
class RenderTarget {
 public:
  // A cached render target of the size, format and supported sample count, or a new one; null
  // when the GPU cannot render that size or format.
  static std::shared_ptr<RenderTarget> Make(Context* context, int width, int height,
                                            PixelFormat format = PixelFormat::RGBA_8888, int sampleCount = 1,
                                            bool mipmapped = false,
                                            ImageOrigin origin = ImageOrigin::TopLeft);
  // True when a render target of the size and format can be made (ALPHA_8, RGBA_8888, BGRA_8888).
  static bool CheckSizeAndFormat(Context* context, int width, int height, PixelFormat format);

  virtual ~RenderTarget() = default;
  virtual Context* getContext() const = 0;
  virtual ImageOrigin origin() const = 0;
  virtual bool externallyOwned() const = 0;
  // The texture drawn into: the multisampled one when present.
  virtual std::shared_ptr<GPUTexture> getRenderTexture() const = 0;
  // The texture sampled and resolved into.
  virtual std::shared_ptr<GPUTexture> getSampleTexture() const = 0;
  virtual std::shared_ptr<TextureView> asTextureView() const = 0;

  int width() const { return getSampleTexture()->width(); }
  int height() const { return getSampleTexture()->height(); }
  PixelFormat format() const { return getSampleTexture()->format(); }
  int sampleCount() const { return getRenderTexture()->descriptor().sampleCount; }
};

class TextureRenderTarget final : public TextureView, public RenderTarget {
 public:
  // Over a texture the application made; a borrowed one stays its owner's and is never reused.
  static std::shared_ptr<RenderTarget> MakeFrom(Context* context, const BackendTexture& backendTexture,
                                                int sampleCount = 1,
                                                ImageOrigin origin = ImageOrigin::TopLeft,
                                                bool adopted = false);
  static std::shared_ptr<RenderTarget> MakeFrom(Context* context, std::shared_ptr<GPUTexture> texture,
                                                int sampleCount, ImageOrigin origin, bool externallyOwned,
                                                const ScratchKey& scratchKey);
  static ScratchKey ComputeScratchKey(int width, int height, PixelFormat format, int sampleCount,
                                      bool mipmapped);

  TextureRenderTarget(std::shared_ptr<GPUTexture> texture, std::shared_ptr<GPUTexture> msaaTexture,
                      ImageOrigin origin, bool externallyOwned)
      : TextureView(std::move(texture), origin),
        msaaTexture_(std::move(msaaTexture)),
        externallyOwned_(externallyOwned) {}

  std::shared_ptr<RenderTarget> asRenderTarget() const override;

  Context* getContext() const override { return Resource::getContext(); }
  ImageOrigin origin() const override { return TextureView::origin(); }
  bool externallyOwned() const override { return externallyOwned_; }
  std::shared_ptr<GPUTexture> getRenderTexture() const override {
    return msaaTexture_ != nullptr ? msaaTexture_ : getTexture();
  }
  std::shared_ptr<GPUTexture> getSampleTexture() const override { return getTexture(); }
  std::shared_ptr<TextureView> asTextureView() const override;

 private:
  std::shared_ptr<GPUTexture> msaaTexture_;
  bool externallyOwned_ = false;
};

}  // namespace vexa
