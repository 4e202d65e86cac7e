#pragma once

namespace vexa {

// A width and height in floats.
struct Size {
  float width = 0;
  float height = 0;

  static constexpr Size Make(float width, float height) { return {width, height}; }
  bool isEmpty() const { return !(width > 0 && height > 0); }
  friend constexpr bool operator==(const Size& a, const Size& b) {
    return a.width == b.width && a.height == b.height;
  }
  friend constexpr bool operator!=(const Size& a, const Size& b) { return !(a == b); }
};

}  // namespace vexa
