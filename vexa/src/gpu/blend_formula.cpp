#include "vexa/src/gpu/blend_formula.h"

namespace vexa {
namespace {

using O = BlendOutputType;
using F = BlendFactor;
using Op = BlendOperation;

constexpr BlendFormula Formula(O primary, O secondary, F src, F dst, Op op = Op::Add) {
  return {primary, secondary, src, dst, op};
}

constexpr int kCoeffModeCount = 15;

// [hasCoverage][mode]
constexpr BlendFormula kFormulas[2][kCoeffModeCount] = {
    {
        Formula(O::Zero, O::Zero, F::Zero, F::Zero),                                      // Clear
        Formula(O::SrcTimesCoverage, O::Zero, F::One, F::Zero),                           // Src
        Formula(O::Zero, O::Zero, F::Zero, F::One),                                       // Dst
        Formula(O::SrcTimesCoverage, O::Zero, F::One, F::OneMinusSrcAlpha),               // SrcOver
        Formula(O::SrcTimesCoverage, O::Zero, F::OneMinusDstAlpha, F::One),               // DstOver
        Formula(O::SrcTimesCoverage, O::Zero, F::DstAlpha, F::Zero),                      // SrcIn
        Formula(O::SrcTimesCoverage, O::Zero, F::Zero, F::SrcAlpha),                      // DstIn
        Formula(O::SrcTimesCoverage, O::Zero, F::OneMinusDstAlpha, F::Zero),              // SrcOut
        Formula(O::SrcTimesCoverage, O::Zero, F::Zero, F::OneMinusSrcAlpha),              // DstOut
        Formula(O::SrcTimesCoverage, O::Zero, F::DstAlpha, F::OneMinusSrcAlpha),          // SrcATop
        Formula(O::SrcTimesCoverage, O::Zero, F::OneMinusDstAlpha, F::SrcAlpha),          // DstATop
        Formula(O::SrcTimesCoverage, O::Zero, F::OneMinusDstAlpha, F::OneMinusSrcAlpha),  // Xor
        Formula(O::SrcTimesCoverage, O::Zero, F::One, F::One),                            // PlusLighter
        Formula(O::SrcTimesCoverage, O::Zero, F::Zero, F::Src),                           // Modulate
        Formula(O::SrcTimesCoverage, O::Zero, F::One, F::OneMinusSrc),                    // Screen
    },
    {
        Formula(O::Coverage, O::Zero, F::Dst, F::One, Op::ReverseSubtract),                       // Clear
        Formula(O::SrcTimesCoverage, O::Coverage, F::One, F::OneMinusSrc1Alpha),                  // Src
        Formula(O::Zero, O::Zero, F::Zero, F::One),                                               // Dst
        Formula(O::SrcTimesCoverage, O::Zero, F::One, F::OneMinusSrcAlpha),                       // SrcOver
        Formula(O::SrcTimesCoverage, O::Zero, F::OneMinusDstAlpha, F::One),                       // DstOver
        Formula(O::SrcTimesCoverage, O::Coverage, F::DstAlpha, F::OneMinusSrc1Alpha),             // SrcIn
        Formula(O::OneMinusSrcAlphaTimesCoverage, O::Zero, F::Dst, F::One, Op::ReverseSubtract),  // DstIn
        Formula(O::SrcTimesCoverage, O::Coverage, F::OneMinusDstAlpha, F::OneMinusSrc1Alpha),     // SrcOut
        Formula(O::SrcTimesCoverage, O::Zero, F::Zero, F::OneMinusSrcAlpha),                      // DstOut
        Formula(O::SrcTimesCoverage, O::Zero, F::DstAlpha, F::OneMinusSrcAlpha),                  // SrcATop
        Formula(O::SrcTimesCoverage, O::OneMinusSrcAlphaTimesCoverage, F::OneMinusDstAlpha,
                F::OneMinusSrc1),                                                            // DstATop
        Formula(O::SrcTimesCoverage, O::Zero, F::OneMinusDstAlpha, F::OneMinusSrcAlpha),     // Xor
        Formula(O::SrcTimesCoverage, O::Zero, F::One, F::One),                               // PlusLighter
        Formula(O::OneMinusSrcTimesCoverage, O::Zero, F::Dst, F::One, Op::ReverseSubtract),  // Modulate
        Formula(O::SrcTimesCoverage, O::Zero, F::One, F::OneMinusSrc),                       // Screen
    },
};

constexpr const char* kModeNames[] = {
    "Clear",    "Src",     "Dst",        "SrcOver",   "DstOver",     "SrcIn",     "DstIn",      "SrcOut",
    "DstOut",   "SrcATop", "DstATop",    "Xor",       "PlusLighter", "Modulate",  "Screen",     "Overlay",
    "Darken",   "Lighten", "ColorDodge", "ColorBurn", "HardLight",   "SoftLight", "Difference", "Exclusion",
    "Multiply", "Hue",     "Saturation", "Color",     "Luminosity",  "PlusDarker"};

}  // namespace

bool GetBlendFormula(BlendMode mode, bool hasCoverage, BlendFormula* formula) {
  const int index = static_cast<int>(mode);
  if (index < 0 || index >= kCoeffModeCount) return false;
  if (formula != nullptr) *formula = kFormulas[hasCoverage ? 1 : 0][index];
  return true;
}

bool BlendModeOverwritesDst(BlendMode mode, SourceKind kind) {
  static constexpr OpacityType kOpacity[] = {OpacityType::Unknown, OpacityType::Opaque,
                                             OpacityType::TransparentBlack, OpacityType::TransparentAlpha};
  const auto index = static_cast<uint32_t>(kind);
  return BlendModeIsOpaque(mode, index < 4 ? kOpacity[index] : OpacityType::Unknown);
}

bool BlendModeNeedsDstColor(BlendMode mode, bool hasCoverage) {
  if (mode == BlendMode::SrcOver) return false;
  BlendFormula formula;
  if (!GetBlendFormula(mode, hasCoverage, &formula)) return true;
  return formula.secondaryOutputType != BlendOutputType::Zero ||
         formula.primaryOutputType != BlendOutputType::SrcTimesCoverage;
}

const char* BlendModeName(BlendMode mode) {
  const int index = static_cast<int>(mode);
  if (index < 0 || index >= static_cast<int>(sizeof(kModeNames) / sizeof(kModeNames[0]))) return "";
  return kModeNames[index];
}

}  // namespace vexa
