#include "vexa/src/core/color_space_xform_steps.h"

#include <cmath>
#include <cstring>

namespace vexa {

namespace {

using colorprofile::TFType;

const TransferFunction kPQish = {-2.0f, -0.8359375f, 1.0f, 0.012683313f, 18.8515625f, -18.6875f, 6.2773948f};
const TransferFunction kHLGish = {-3.0f, 2.0f, 2.0f, 5.5918164f, 0.28466892f, 0.55991073f, -0.9166667f};

bool isIdentity(const TransferFunction& tf) {
  return std::memcmp(&tf, &NamedTransferFn::kLinear, sizeof(TransferFunction)) == 0;
}

// Rec. 2100 luminance weights expressed in the space's own linear RGB.
void luminanceCoefficients(const ColorSpace* space, float out[3]) {
  static const auto rec2020Linear =
      std::make_shared<ColorSpace>(NamedTransferFn::kLinear, NamedGamut::kRec2020);
  ColorMatrix33 m = space->gamutTransformTo(rec2020Linear.get());
  for (int j = 0; j < 3; ++j) {
    out[j] = 0.2627f * m.vals[0][j] + 0.678f * m.vals[1][j] + 0.0593f * m.vals[2][j];
  }
}

TransferFunction inverted(const TransferFunction& tf) {
  TransferFunction inv = {};
  colorprofile::invert(tf, &inv);
  return inv;
}

}  // namespace

ColorSpaceXformSteps::ColorSpaceXformSteps(const ColorSpace* src, AlphaType srcAlphaType,
                                           const ColorSpace* dst, AlphaType dstAlphaType) {
  std::shared_ptr<ColorSpace> srgb;
  if (src == nullptr) {
    srgb = ColorSpace::MakeSRGB();
    src = srgb.get();
  }
  if (dst == nullptr) {
    dst = src;
  }
  if (dstAlphaType == AlphaType::Opaque) {
    dstAlphaType = srcAlphaType;
  }
  srcHash = src->hash();
  dstHash = dst->hash();
  if (srcAlphaType == dstAlphaType && srcHash == dstHash) {
    return;
  }
  TransferFunction srcFn = src->transferFunction();
  TransferFunction dstFn = dst->transferFunction();
  float scale = 1.0f;
  switch (colorprofile::classify(srcFn)) {
    case TFType::PQ:
      flags.linearize = true;
      srcTF = kPQish;
      scale = 10000.0f / srcFn.a;
      break;
    case TFType::HLG:
      flags.linearize = true;
      srcTF = kHLGish;
      scale = srcFn.b / srcFn.a;
      if (srcFn.c != 1.0f) {
        flags.srcOOTF = true;
        luminanceCoefficients(src, srcOOTF);
        srcOOTF[3] = srcFn.c - 1.0f;
      }
      break;
    default:
      flags.linearize = !isIdentity(srcFn);
      srcTF = srcFn;
      break;
  }
  switch (colorprofile::classify(dstFn)) {
    case TFType::PQ:
      scale /= 10000.0f / dstFn.a;
      flags.encode = true;
      dstTFInv = inverted(kPQish);
      break;
    case TFType::HLG:
      scale /= dstFn.b / dstFn.a;
      flags.encode = true;
      dstTFInv = inverted(kHLGish);
      if (dstFn.c != 1.0f) {
        flags.dstOOTF = true;
        luminanceCoefficients(dst, dstOOTF);
        dstOOTF[3] = 1.0f / dstFn.c - 1.0f;
      }
      break;
    default:
      flags.encode = !isIdentity(dstFn);
      dstTFInv = dst->invTransferFunction();
      break;
  }
  flags.unpremul = srcAlphaType == AlphaType::Premultiplied;
  flags.gamutTransform = src->toXYZD50Hash() != dst->toXYZD50Hash() || scale != 1.0f;
  flags.premul = srcAlphaType != AlphaType::Opaque && dstAlphaType == AlphaType::Premultiplied;
  if (flags.gamutTransform) {
    ColorMatrix33 m = src->gamutTransformTo(dst);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        srcToDstMatrix[r * 3 + c] = m.vals[r][c] * scale;
      }
    }
  }
  if (flags.srcOOTF && flags.dstOOTF && !flags.gamutTransform && (srcOOTF[3] + 1) * (dstOOTF[3] + 1) == 1) {
    flags.srcOOTF = false;
    flags.dstOOTF = false;
  }
  if (flags.linearize && flags.encode && !flags.srcOOTF && !flags.dstOOTF && !flags.gamutTransform &&
      src->transferFnHash() == dst->transferFnHash()) {
    flags.linearize = false;
    flags.encode = false;
  }
  if (flags.unpremul && flags.premul && !flags.linearize && !flags.encode) {
    flags.unpremul = false;
    flags.premul = false;
  }
}

void ColorSpaceXformSteps::apply(float rgba[4]) const {
  if (flags.unpremul) {
    float inv = 1.0f / rgba[3];
    if (!std::isfinite(inv)) {
      inv = 0;
    }
    rgba[0] *= inv;
    rgba[1] *= inv;
    rgba[2] *= inv;
  }
  if (flags.linearize) {
    for (int i = 0; i < 3; ++i) rgba[i] = colorprofile::eval(srcTF, rgba[i]);
  }
  auto ootf = [rgba](const float params[4]) {
    float y = params[0] * rgba[0] + params[1] * rgba[1] + params[2] * rgba[2];
    float factor = std::pow(y, params[3]);
    for (int i = 0; i < 3; ++i) rgba[i] *= factor;
  };
  if (flags.srcOOTF) {
    ootf(srcOOTF);
  }
  if (flags.gamutTransform) {
    const float* m = srcToDstMatrix;
    float r = m[0] * rgba[0] + m[1] * rgba[1] + m[2] * rgba[2];
    float g = m[3] * rgba[0] + m[4] * rgba[1] + m[5] * rgba[2];
    float b = m[6] * rgba[0] + m[7] * rgba[1] + m[8] * rgba[2];
    rgba[0] = r;
    rgba[1] = g;
    rgba[2] = b;
  }
  if (flags.dstOOTF) {
    ootf(dstOOTF);
  }
  if (flags.encode) {
    for (int i = 0; i < 3; ++i) rgba[i] = colorprofile::eval(dstTFInv, rgba[i]);
  }
  if (flags.premul) {
    rgba[0] *= rgba[3];
    rgba[1] *= rgba[3];
    rgba[2] *= rgba[3];
  }
}

uint32_t ColorSpaceXformSteps::XformKey(const ColorSpaceXformSteps* steps) {
  if (steps == nullptr) {
    return 0;
  }
  const Flags& f = steps->flags;
  uint32_t key = (f.unpremul ? 1u : 0u) | (f.linearize ? 2u : 0u) | (f.gamutTransform ? 4u : 0u) |
                 (f.encode ? 8u : 0u) | (f.premul ? 16u : 0u) | (f.srcOOTF ? 32u : 0u) |
                 (f.dstOOTF ? 64u : 0u);
  if (f.linearize) {
    key |= static_cast<uint32_t>(colorprofile::classify(steps->srcTF)) << 8;
  }
  if (f.encode) {
    key |= static_cast<uint32_t>(colorprofile::classify(steps->dstTFInv)) << 16;
  }
  return key;
}

}  // namespace vexa
