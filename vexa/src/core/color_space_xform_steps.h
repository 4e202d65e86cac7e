#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image_info.h"

namespace vexa {

// The conversion of colours from one colour space and alpha type to another as a short fixed
// pipeline of optional steps, each on only when it changes something. Used for single colours on
// the CPU and, through its flags and parameters, for GPU colour-conversion code.
class ColorSpaceXformSteps {
 public:
  struct Flags {
    bool unpremul = false;
    bool linearize = false;
    bool srcOOTF = false;
    bool gamutTransform = false;
    bool dstOOTF = false;
    bool encode = false;
    bool premul = false;
  };

  // A null source means sRGB; a null destination means the source (alpha conversion only).
  ColorSpaceXformSteps(const ColorSpace* src, AlphaType srcAlphaType, const ColorSpace* dst,
                       AlphaType dstAlphaType);

  // Converts one colour (r, g, b, a) in place.
  void apply(float rgba[4]) const;

  // Program key: 0 for null; bit 0 unpremul, 1 linearize, 2 gamutTransform, 3 encode, 4 premul,
  // 5 srcOOTF, 6 dstOOTF; bits 8+ the source curve's classification when linearizing, bits 16+
  // the destination's when encoding.
  static uint32_t XformKey(const ColorSpaceXformSteps* steps);

  Flags flags;
  TransferFunction srcTF = {};
  TransferFunction dstTFInv = {};
  float srcToDstMatrix[9] = {};  // row-major, scaled by the luminance ratio
  float srcOOTF[4] = {};         // three luminance coefficients and an exponent
  float dstOOTF[4] = {};
  uint64_t srcHash = 0;
  uint64_t dstHash = 0;
};

}  // namespace vexa
