#pragma once

#include <cstdint>
#include <string>

#include "vexa/src/gpu/pixel_format.h"

namespace vexa {

struct Color;

// Four channel letters ("r", "g", "b", "a", "1") and their key: one 4-bit code per letter,
// the first letter in the lowest bits. Compared by key.
class Swizzle {
 public:
  constexpr Swizzle() : Swizzle("rgba") {}
  constexpr explicit Swizzle(const char letters[4])
      : letters_{letters[0], letters[1], letters[2], letters[3], 0},
        key_(static_cast<uint16_t>(CToI(letters[0]) | CToI(letters[1]) << 4 | CToI(letters[2]) << 8 |
                                   CToI(letters[3]) << 12)) {}

  static constexpr Swizzle RGBA() { return Swizzle("rgba"); }
  // How a texture of the format is read so that shaders see RGBA.
  static Swizzle ForRead(PixelFormat format);
  // How the fragment output (or a clear colour) is written into a target of the format.
  static Swizzle ForWrite(PixelFormat format);

  uint16_t asKey() const { return key_; }
  const char* c_str() const { return letters_; }
  char operator[](int i) const { return letters_[i]; }
  Color applyTo(const Color& color) const;

  friend bool operator==(const Swizzle& a, const Swizzle& b) { return a.key_ == b.key_; }
  friend bool operator!=(const Swizzle& a, const Swizzle& b) { return a.key_ != b.key_; }

 private:
  static constexpr int CToI(char c) {
    switch (c) {
      case 'r':
        return 0;
      case 'g':
        return 1;
      case 'b':
        return 2;
      case 'a':
        return 3;
      case '1':
        return 4;
      default:
        return 15;
    }
  }

  char letters_[5];
  uint16_t key_;
};

}  // namespace vexa
