#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/rect.h"

namespace vexa {

class ColorSpace;

// An immutable, shareable picture of pixels. Images are made inside shared pointers and never
// change afterwards; derived images (subsets and the like) refer back to their source.
class Image : public std::enable_shared_from_this<Image> {
 public:
  virtual ~Image() = default;

  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual bool isAlphaOnly() const = 0;
  // Null means sRGB.
  virtual const std::shared_ptr<ColorSpace>& colorSpace() const = 0;
  virtual int32_t type() const = 0;

  Rect bounds() const { return Rect::MakeWH(static_cast<float>(width()), static_cast<float>(height())); }

  // The part of the image inside `rect`, whose edges are rounded to the nearest whole pixels
  // first. The image itself for its own bounds; null when the rounded rectangle is empty,
  // reaches outside the image or has an edge that is not a finite number in the 32-bit range.
  std::shared_ptr<Image> makeSubset(const Rect& rect) const;

 protected:
  Image() = default;

  // `rect` is whole, non-empty and inside the image.
  virtual std::shared_ptr<Image> onMakeSubset(const Rect& rect) const = 0;
};

}  // namespace vexa
