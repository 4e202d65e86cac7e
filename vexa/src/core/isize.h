#pragma once

#include <cstdint>

namespace vexa {

// An integer width and height.
struct ISize {
  int32_t width = 0;
  int32_t height = 0;

  static constexpr ISize Make(int32_t width, int32_t height) { return {width, height}; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  friend constexpr bool operator==(const ISize& a, const ISize& b) {
    return a.width == b.width && a.height == b.height;
  }
};

}  // namespace vexa
