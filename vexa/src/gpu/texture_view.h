#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/gpu/backend_objects.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/pixel_format.h"
#include "vexa/src/gpu/resource.h"

namespace vexa {

class Context;
class ImageBuffer;
class RenderTarget;

// The cached resource over one GPU texture, with the origin its pixels are stored from.
class TextureView : public Resource {
 public:
  // False without a context, for a side below 1 or above the GPU's maximum, or for a format other
  // than ALPHA_8, RGBA_8888 and BGRA_8888.
  static bool CheckSizeAndFormat(Context* context, int width, int height, PixelFormat format);
  // A texture of the size and format, reusing an idle one of the same description when the GPU is
  // done with it; pixels (when given) are written with rowBytes per row.
  static std::shared_ptr<TextureView> MakeFormat(Context* context, int width, int height, const void* pixels,
                                                 size_t rowBytes, PixelFormat format, bool mipmapped = false,
                                                 ImageOrigin origin = ImageOrigin::TopLeft);
  // Wraps a texture the application made; an adopted one is deleted with the view and may be
  // reused, a borrowed one never is.
  static std::shared_ptr<TextureView> MakeFrom(Context* context, const BackendTexture& backendTexture,
                                               ImageOrigin origin = ImageOrigin::TopLeft,
                                               bool adopted = false);
  // The texture of a hardware buffer (the YUV planes of an NV12 one); null when the GPU cannot
  // import it.
  static std::shared_ptr<TextureView> MakeFromHardwareBuffer(Context* context,
                                                             HardwareBufferRef hardwareBuffer,
                                                             int yuvColorSpace = 0);
  static std::shared_ptr<TextureView> MakeFromImageBuffer(Context* context,
                                                          std::shared_ptr<ImageBuffer> imageBuffer,
                                                          bool mipmapped = false);
  static ScratchKey ComputeScratchKey(int width, int height, PixelFormat format, bool mipmapped);

  TextureView(std::shared_ptr<GPUTexture> texture, ImageOrigin origin)
      : texture_(std::move(texture)), origin_(origin) {}

  size_t memoryUsage() const override;
  int width() const { return texture_->width(); }
  int height() const { return texture_->height(); }
  PixelFormat format() const { return texture_->format(); }

  virtual ImageOrigin origin() const { return origin_; }
  virtual bool isAlphaOnly() const { return texture_->format() == PixelFormat::ALPHA_8; }
  virtual bool hasMipmaps() const { return texture_->descriptor().mipLevelCount > 1; }
  virtual bool isYUV() const { return false; }
  virtual std::shared_ptr<GPUTexture> getTexture() const { return texture_; }
  // Normalised for 2D textures; rectangle textures take pixel coordinates.
  virtual Point getTextureCoord(float x, float y) const;
  // The view as a render target when it is one.
  virtual std::shared_ptr<RenderTarget> asRenderTarget() const { return nullptr; }
  void setOrigin(ImageOrigin origin) { origin_ = origin; }

 private:
  std::shared_ptr<GPUTexture> texture_;
  ImageOrigin origin_ = ImageOrigin::TopLeft;
};

// The planes of a YUV image: three for format 1, two for format 2 (NV12).
class YUVTextureView final : public TextureView {
 public:
  YUVTextureView(std::vector<std::shared_ptr<GPUTexture>> planes, int yuvFormat, int yuvColorSpace);

  size_t planeCount() const;
  std::shared_ptr<GPUTexture> plane(size_t index) const {
    return index < planes_.size() ? planes_[index] : nullptr;
  }
  int yuvFormat() const { return yuvFormat_; }
  int yuvColorSpace() const { return yuvColorSpace_; }

  // The 4:2:0 size of the image (or the hardware buffer's bytes).
  size_t memoryUsage() const override;
  bool isAlphaOnly() const override { return false; }
  bool hasMipmaps() const override { return false; }
  bool isYUV() const override { return true; }
  Point getTextureCoord(float x, float y) const override;

 private:
  std::vector<std::shared_ptr<GPUTexture>> planes_;
  int yuvFormat_ = 0;
  int yuvColorSpace_ = 0;
};

}  // namespace vexa
