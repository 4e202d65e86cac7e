#pragma once

#include <cstdint>
#include <memory>

namespace vexa {

class ColorSpace;

// An RGBA colour of four floats, not premultiplied; alpha 1 is opaque.
struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;

  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Transparent() { return {0, 0, 0, 0}; }

  bool isOpaque() const { return alpha == 1.0f; }

  // The colour of four 8-bit components (each divided by 255) given in `space`, converted into
  // sRGB when `space` is another space; a null space means sRGB.
  static Color FromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                        const std::shared_ptr<ColorSpace>& space = nullptr);

  friend bool operator==(const Color& a, const Color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
  }
  friend bool operator!=(const Color& a, const Color& b) { return !(a == b); }
};

}  // namespace vexa
