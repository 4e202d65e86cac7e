#pragma once

#include <cstdint>

namespace vexa {

enum class BlendMode : int32_t {
  Clear = 0,
  Src,
  Dst,
  SrcOver,
  DstOver,
  SrcIn,
  DstIn,
  SrcOut,
  DstOut,
  SrcATop,
  DstATop,
  Xor,
  PlusLighter,
  Modulate,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Multiply,
  Hue,
  Saturation,
  Color,
  Luminosity,
  PlusDarker,
  Plus = PlusLighter,
};

// Factors of the coefficient form src * srcCoeff + dst * dstCoeff.
enum class BlendCoeff : int32_t {
  Zero,
  One,
  SC,   // source colour
  ISC,  // one minus source colour
  DC,   // destination colour
  IDC,  // one minus destination colour
  SA,   // source alpha
  ISA,  // one minus source alpha
  DA,   // destination alpha
  IDA,  // one minus destination alpha
};

// False for modes without a coefficient form (above Screen); shared with the GPU blend formulas.
bool BlendModeAsCoeff(BlendMode mode, BlendCoeff* srcCoeff, BlendCoeff* dstCoeff);

// How opaque a source is known to be.
enum class OpacityType {
  Opaque,            // alpha 1
  TransparentBlack,  // alpha 0, colour 0
  TransparentAlpha,  // alpha 0, some colour
  Unknown,
};

// Whether drawing a source of that opacity with the mode replaces the destination completely.
bool BlendModeIsOpaque(BlendMode mode, OpacityType srcOpacity);

}  // namespace vexa
