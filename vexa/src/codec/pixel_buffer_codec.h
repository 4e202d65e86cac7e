#pragma once

#include <memory>

#include "vexa/src/codec/image_codec.h"

namespace vexa {

class PixelBuffer;

// Serves an existing pixel buffer's pixels as a codec (orientation TopLeft). Reads lock the
// buffer, so they wait for any other holder of its lock.
class PixelBufferCodec : public ImageCodec {
 public:
  // Null for a null buffer.
  static std::shared_ptr<PixelBufferCodec> Make(std::shared_ptr<PixelBuffer> buffer);

  bool isAlphaOnly() const override;
  bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const override;

  explicit PixelBufferCodec(std::shared_ptr<PixelBuffer> buffer);

 private:
  std::shared_ptr<PixelBuffer> buffer_;
};

}  // namespace vexa
