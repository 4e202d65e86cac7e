#pragma once

namespace vexa {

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

  friend bool operator==(const Color& a, const Color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
  }
  friend bool operator!=(const Color& a, const Color& b) { return !(a == b); }
};

}  // namespace vexa
