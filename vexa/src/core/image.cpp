#include "vexa/src/core/image.h"

#include <cmath>

namespace vexa {
namespace {

// Rounds to the nearest whole number; false when the value is not finite or the result would not
// fit a 32-bit integer.
bool RoundToInt32(float value, float* rounded) {
  if (!std::isfinite(value)) {
    return false;
  }
  double r = std::floor(static_cast<double>(value) + 0.5);
  if (r < static_cast<double>(INT32_MIN) || r > static_cast<double>(INT32_MAX)) {
    return false;
  }
  *rounded = static_cast<float>(r);
  return true;
}

}  // namespace

std::shared_ptr<Image> Image::makeSubset(const Rect& rect) const {
  Rect rounded;
  if (!RoundToInt32(rect.left, &rounded.left) || !RoundToInt32(rect.top, &rounded.top) ||
      !RoundToInt32(rect.right, &rounded.right) || !RoundToInt32(rect.bottom, &rounded.bottom)) {
    return nullptr;
  }
  if (rounded.isEmpty()) {
    return nullptr;
  }
  Rect full = bounds();
  if (rounded == full) {
    return std::const_pointer_cast<Image>(shared_from_this());
  }
  if (!full.contains(rounded)) {
    return nullptr;
  }
  return onMakeSubset(rounded);
}

}  // namespace vexa
