#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vexa/src/core/image.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/surface_readback.h"

namespace vexa {

// An image of premultiplied RGBA pixels given per position.
inline std::shared_ptr<Image> MakePixelImage(
    int width, int height, const std::function<std::array<uint8_t, 4>(int x, int y)>& pixel) {
  auto buffer = PixelBuffer::Make(width, height);
  if (buffer == nullptr) return nullptr;
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  const size_t rowBytes = buffer->info().rowBytes();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto p = pixel(x, y);
      std::copy(p.begin(), p.end(), pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 4);
    }
  }
  buffer->unlockPixels();
  return Image::MakeFrom(std::shared_ptr<ImageBuffer>(buffer));
}

// Premultiplied RGBA rows of a render target, top row first; empty on failure.
inline std::vector<uint8_t> ReadTargetPixels(Context* context,
                                             const std::shared_ptr<RenderTargetProxy>& target) {
  auto readback = SurfaceReadback::Record(
      target, Rect::MakeWH(static_cast<float>(target->width()), static_cast<float>(target->height())));
  if (readback == nullptr || readback->status(context) == ReadbackStatus::Failed) return {};
  const auto* pixels = static_cast<const uint8_t*>(readback->lockPixels(context));
  if (pixels == nullptr) return {};
  std::vector<uint8_t> result(pixels,
                              pixels + readback->info().rowBytes() * static_cast<size_t>(target->height()));
  readback->unlockPixels(context);
  return result;
}

// The image drawn as a processor over a width x height target (image pixel = target pixel unless
// uvMatrix says otherwise), read back; empty when the image gives no processor.
inline std::vector<uint8_t> DrawImagePixels(Context* context, const Image& image, int width, int height,
                                            const SamplingOptions& sampling,
                                            const Matrix* uvMatrix = nullptr) {
  auto target = RenderTargetProxy::Make(context, width, height);
  if (target == nullptr) return {};
  FPArgs args;
  args.context = context;
  args.drawRect = Rect::MakeWH(static_cast<float>(width), static_cast<float>(height));
  auto* processor = image.makeFragmentProcessor(args, TileMode::Clamp, TileMode::Clamp, sampling,
                                                SrcRectConstraint::Fast, uvMatrix);
  if (processor == nullptr || !context->drawingManager()->fillRenderTarget(target, processor)) return {};
  return ReadTargetPixels(context, target);
}

}  // namespace vexa
