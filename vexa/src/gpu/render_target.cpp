#include "vexa/src/gpu/render_target.h"

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/resource_cache.h"

namespace vexa {

bool RenderTarget::CheckSizeAndFormat(Context* context, int width, int height, PixelFormat format) {
  if (context == nullptr || width <= 0 || height <= 0) return false;
  if (format != PixelFormat::ALPHA_8 && format != PixelFormat::RGBA_8888 &&
      format != PixelFormat::BGRA_8888) {
    return false;
  }
  const int maxSize = context->gpu()->limits()->maxTextureDimension2D;
  return maxSize >= width && maxSize >= height;
}

std::shared_ptr<RenderTarget> RenderTarget::Make(Context* context, int width, int height, PixelFormat format,
                                                 int sampleCount, bool mipmapped, ImageOrigin origin) {
  if (!CheckSizeAndFormat(context, width, height, format)) return nullptr;
  auto* gpu = context->gpu();
  sampleCount = gpu->getSampleCount(sampleCount, format);
  auto scratchKey = TextureRenderTarget::ComputeScratchKey(width, height, format, sampleCount, mipmapped);
  if (auto found = context->resourceCache()->findScratchResource(scratchKey)) {
    auto* target = static_cast<TextureRenderTarget*>(static_cast<TextureView*>(found.get()));
    target->setOrigin(origin);
    return std::static_pointer_cast<TextureRenderTarget>(found);
  }
  TextureDescriptor descriptor(width, height, format, mipmapped, 1,
                               TextureUsage::TEXTURE_BINDING | TextureUsage::RENDER_ATTACHMENT);
  auto texture = gpu->createTexture(descriptor);
  if (texture == nullptr) return nullptr;
  return TextureRenderTarget::MakeFrom(context, std::move(texture), sampleCount, origin, false, scratchKey);
}

ScratchKey TextureRenderTarget::ComputeScratchKey(int width, int height, PixelFormat format, int sampleCount,
                                                  bool mipmapped) {
  static const uint32_t kType = UniqueID::Next();
  BytesKey bytesKey(5);
  bytesKey.write(kType);
  bytesKey.write(static_cast<uint32_t>(width));
  bytesKey.write(static_cast<uint32_t>(height));
  bytesKey.write(static_cast<uint32_t>(sampleCount));
  bytesKey.write(static_cast<uint32_t>(format) | (mipmapped ? 1u << 30 : 0u));
  return bytesKey;
}

std::shared_ptr<RenderTarget> TextureRenderTarget::MakeFrom(Context* context,
                                                            const BackendTexture& backendTexture,
                                                            int sampleCount, ImageOrigin origin,
                                                            bool adopted) {
  if (context == nullptr) return nullptr;
  auto* gpu = context->gpu();
  auto texture = gpu->importExternalTexture(
      backendTexture, TextureUsage::TEXTURE_BINDING | TextureUsage::RENDER_ATTACHMENT, adopted);
  if (texture == nullptr) return nullptr;
  sampleCount = gpu->getSampleCount(sampleCount, texture->format());
  ScratchKey scratchKey;
  if (adopted) {
    scratchKey = ComputeScratchKey(backendTexture.width(), backendTexture.height(), texture->format(),
                                   sampleCount, texture->descriptor().mipLevelCount > 1);
  }
  return MakeFrom(context, std::move(texture), sampleCount, origin, !adopted, scratchKey);
}

std::shared_ptr<RenderTarget> TextureRenderTarget::MakeFrom(Context* context,
                                                            std::shared_ptr<GPUTexture> texture,
                                                            int sampleCount, ImageOrigin origin,
                                                            bool externallyOwned,
                                                            const ScratchKey& scratchKey) {
  std::shared_ptr<GPUTexture> msaaTexture;
  if (sampleCount >= 2) {
    TextureDescriptor descriptor(texture->width(), texture->height(), texture->format(), false, sampleCount,
                                 TextureUsage::RENDER_ATTACHMENT);
    msaaTexture = context->gpu()->createTexture(descriptor);
    if (msaaTexture == nullptr) return nullptr;
  }
  auto* target = new TextureRenderTarget(std::move(texture), std::move(msaaTexture), origin, externallyOwned);
  return context->resourceCache()->addToCache(target, scratchKey);
}

std::shared_ptr<RenderTarget> TextureRenderTarget::asRenderTarget() const {
  auto self = std::static_pointer_cast<TextureRenderTarget>(weakSelf().lock());
  return self;
}

std::shared_ptr<TextureView> TextureRenderTarget::asTextureView() const {
  return std::static_pointer_cast<TextureView>(weakSelf().lock());
}

}  // namespace vexa
