#include "vexa/src/gpu/swizzle.h"

#include "vexa/src/core/color.h"

namespace vexa {

Swizzle Swizzle::ForRead(PixelFormat format) {
  switch (format) {
    case PixelFormat::ALPHA_8:
      return Swizzle("rrrr");
    case PixelFormat::GRAY_8:
      return Swizzle("rrra");
    case PixelFormat::RG_88:
      return Swizzle("rgrg");
    default:
      return Swizzle("rgba");
  }
}

Swizzle Swizzle::ForWrite(PixelFormat format) {
  return format == PixelFormat::ALPHA_8 ? Swizzle("aaaa") : Swizzle("rgba");
}

Color Swizzle::applyTo(const Color& color) const {
  const float channels[5] = {color.red, color.green, color.blue, color.alpha, 1.0f};
  float result[4] = {};
  for (int i = 0; i < 4; ++i) {
    const int code = (key_ >> (4 * i)) & 0xF;
    result[i] = code < 5 ? channels[code] : 0.0f;
  }
  return {result[0], result[1], result[2], result[3]};
}

}  // namespace vexa
