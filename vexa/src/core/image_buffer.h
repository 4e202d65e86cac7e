#pragma once

#include <memory>

namespace vexa {

class ColorSpace;
class Context;
class TextureView;

// Pixels that an image can turn into a GPU texture: decoded CPU pixels or a platform buffer.
// Shared between threads; implementations guard their own pixel access.
class ImageBuffer {
 public:
  virtual ~ImageBuffer() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual bool isAlphaOnly() const = 0;
  // Planar YUV buffers answer true; none exist on the CPU side.
  virtual bool isYUV() const { return false; }
  // Null means sRGB.
  virtual std::shared_ptr<ColorSpace> colorSpace() const = 0;
  virtual bool isPixelBuffer() const { return false; }

  // Called on the thread that holds the context's device lock. Null when no texture can be made.
  virtual std::shared_ptr<TextureView> onMakeTexture(Context* context, bool mipmapped) const = 0;
};

}  // namespace vexa
