#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/rect.h"

namespace vexa {

enum class MapDirection : int32_t { Forward = 0, Reverse = 1 };

// Turns a source image into a filtered result. Filters are immutable and shared.
class ImageFilter {
 public:
  // Fixed codes: exporters switch on them.
  enum class Type : int32_t {
    Blur = 0,
    DropShadow = 1,
    InnerShadow = 2,
    Color = 3,
    Compose = 4,
    Runtime = 5,
    Blend = 6
  };

  virtual ~ImageFilter() = default;
  virtual Type type() const = 0;

  // onFilterBounds rounded outwards to whole pixels.
  Rect filterBounds(const Rect& rect, MapDirection direction = MapDirection::Forward) const;
  // `dstRect` = the forward bounds of `srcRect`; with `clipBounds`, limited to them and rounded
  // outwards. False (dstRect as computed) when they do not meet.
  bool applyCropRect(const Rect& srcRect, Rect* dstRect, const Rect* clipBounds = nullptr) const;

 protected:
  // Forward: what the output covers for an input rectangle. Reverse: the input needed for an
  // output rectangle.
  virtual Rect onFilterBounds(const Rect& rect, MapDirection direction) const = 0;
};

}  // namespace vexa
