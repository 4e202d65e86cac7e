#include "vexa/src/gpu/texture_view.h"

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/hardware_buffer.h"
#include "vexa/src/gpu/resource_cache.h"

namespace vexa {
namespace {

bool IsAcceptedFormat(PixelFormat format) {
  const auto value = static_cast<uint32_t>(format);
  return value < 32 && ((0x32u >> value) & 1u) != 0;
}

}  // namespace

bool TextureView::CheckSizeAndFormat(Context* context, int width, int height, PixelFormat format) {
  if (context == nullptr || width < 1 || height < 1 || !IsAcceptedFormat(format)) return false;
  const int maxSize = context->gpu()->limits()->maxTextureDimension2D;
  return width <= maxSize && height <= maxSize;
}

ScratchKey TextureView::ComputeScratchKey(int width, int height, PixelFormat format, bool mipmapped) {
  static const uint32_t kTextureType = UniqueID::Next();
  BytesKey bytesKey(4);
  bytesKey.write(kTextureType);
  bytesKey.write(static_cast<uint32_t>(width));
  bytesKey.write(static_cast<uint32_t>(height));
  bytesKey.write(static_cast<uint32_t>(format) | (mipmapped ? 1u << 30 : 0u));
  return bytesKey;
}

std::shared_ptr<TextureView> TextureView::MakeFormat(Context* context, int width, int height,
                                                     const void* pixels, size_t rowBytes, PixelFormat format,
                                                     bool mipmapped, ImageOrigin origin) {
  if (!CheckSizeAndFormat(context, width, height, format)) return nullptr;
  auto* cache = context->resourceCache();
  auto scratchKey = ComputeScratchKey(width, height, format, mipmapped);
  auto view = std::static_pointer_cast<TextureView>(cache->findScratchResource(scratchKey));
  if (view != nullptr) {
    view->origin_ = origin;
  } else {
    TextureDescriptor descriptor(width, height, format, mipmapped, 1,
                                 TextureUsage::TEXTURE_BINDING | TextureUsage::RENDER_ATTACHMENT);
    auto texture = context->gpu()->createTexture(descriptor);
    if (texture == nullptr) return nullptr;
    view = cache->addToCache(new TextureView(std::move(texture), origin), scratchKey);
  }
  if (pixels != nullptr) {
    context->gpu()->queue()->writeTexture(view->getTexture(),
                                          Rect::MakeWH(static_cast<float>(width), static_cast<float>(height)),
                                          pixels, rowBytes);
  }
  return view;
}

std::shared_ptr<TextureView> TextureView::MakeFrom(Context* context, const BackendTexture& backendTexture,
                                                   ImageOrigin origin, bool adopted) {
  if (context == nullptr) return nullptr;
  auto texture =
      context->gpu()->importExternalTexture(backendTexture, TextureUsage::TEXTURE_BINDING, adopted);
  if (texture == nullptr) return nullptr;
  ScratchKey scratchKey;
  if (adopted) {
    scratchKey = ComputeScratchKey(backendTexture.width(), backendTexture.height(), texture->format(),
                                   texture->descriptor().mipLevelCount >= 2);
  }
  return context->resourceCache()->addToCache(new TextureView(std::move(texture), origin), scratchKey);
}

std::shared_ptr<TextureView> TextureView::MakeFromHardwareBuffer(Context* context,
                                                                 HardwareBufferRef hardwareBuffer,
                                                                 int yuvColorSpace) {
  if (context == nullptr) return nullptr;
  const auto info = HardwareBufferGetInfo(hardwareBuffer);
  if (info.format == HardwareBufferFormat::Unknown) return nullptr;
  auto textures = context->gpu()->importHardwareBuffer(hardwareBuffer, TextureUsage::TEXTURE_BINDING);
  if (textures.empty()) return nullptr;
  if (info.format == HardwareBufferFormat::YUV_NV12) {
    return context->resourceCache()->addToCache(new YUVTextureView(std::move(textures), 2, yuvColorSpace));
  }
  return context->resourceCache()->addToCache(
      new TextureView(std::move(textures.front()), ImageOrigin::TopLeft));
}

std::shared_ptr<TextureView> TextureView::MakeFromImageBuffer(Context* context,
                                                              std::shared_ptr<ImageBuffer> imageBuffer,
                                                              bool mipmapped) {
  if (context == nullptr || imageBuffer == nullptr) return nullptr;
  return imageBuffer->onMakeTexture(context, mipmapped);
}

size_t TextureView::memoryUsage() const {
  // Hardware-buffer textures report their buffer's bytes; none exist on this platform.
  const auto& descriptor = texture_->descriptor();
  if (descriptor.format == PixelFormat::DEPTH24_STENCIL8) {
    return static_cast<size_t>(descriptor.width) * static_cast<size_t>(descriptor.height) *
           static_cast<size_t>(descriptor.sampleCount) * 4;
  }
  size_t bytes = static_cast<size_t>(descriptor.width) * static_cast<size_t>(descriptor.height) *
                 PixelFormatBytesPerPixel(descriptor.format);
  if (descriptor.mipLevelCount >= 2) bytes = bytes * 4 / 3;
  return bytes;
}

Point TextureView::getTextureCoord(float x, float y) const {
  if (texture_->type() == TextureType::Rectangle) return {x, y};
  return {x / static_cast<float>(texture_->width()), y / static_cast<float>(texture_->height())};
}

YUVTextureView::YUVTextureView(std::vector<std::shared_ptr<GPUTexture>> planes, int yuvFormat,
                               int yuvColorSpace)
    : TextureView(planes.empty() ? nullptr : planes.front(), ImageOrigin::TopLeft),
      planes_(std::move(planes)),
      yuvFormat_(yuvFormat),
      yuvColorSpace_(yuvColorSpace) {}

size_t YUVTextureView::planeCount() const {
  if (yuvFormat_ == 1) return 3;
  if (yuvFormat_ == 2) return 2;
  return 0;
}

size_t YUVTextureView::memoryUsage() const {
  if (auto buffer = getTexture()->getHardwareBuffer()) {
    const auto info = HardwareBufferGetInfo(buffer);
    return info.rowBytes * static_cast<size_t>(info.height);
  }
  return static_cast<size_t>(width()) * static_cast<size_t>(height()) * 3 / 2;
}

Point YUVTextureView::getTextureCoord(float x, float y) const {
  return {x / static_cast<float>(width()), y / static_cast<float>(height())};
}

}  // namespace vexa
