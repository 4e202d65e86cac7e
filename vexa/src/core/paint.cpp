#include "vexa/src/core/paint.h"

#include "vexa/src/core/matrix.h"

namespace vexa {

bool BlendModeAsCoeff(BlendMode mode, BlendCoeff* srcCoeff, BlendCoeff* dstCoeff) {
  using C = BlendCoeff;
  static constexpr C kTable[15][2] = {
      {C::Zero, C::Zero}, {C::One, C::Zero}, {C::Zero, C::One}, {C::One, C::ISA},  {C::IDA, C::One},
      {C::DA, C::Zero},   {C::Zero, C::SA},  {C::IDA, C::Zero}, {C::Zero, C::ISA}, {C::DA, C::ISA},
      {C::IDA, C::SA},    {C::IDA, C::ISA},  {C::One, C::One},  {C::Zero, C::SC},  {C::One, C::ISC},
  };
  auto index = static_cast<uint32_t>(mode);
  if (index > 14) {
    return false;
  }
  if (srcCoeff != nullptr) *srcCoeff = kTable[index][0];
  if (dstCoeff != nullptr) *dstCoeff = kTable[index][1];
  return true;
}

bool BlendModeIsOpaque(BlendMode mode, OpacityType srcOpacity) {
  BlendCoeff src;
  BlendCoeff dst;
  if (!BlendModeAsCoeff(mode, &src, &dst)) {
    return false;
  }
  switch (src) {
    case BlendCoeff::Zero:
    case BlendCoeff::DC:
    case BlendCoeff::IDC:
    case BlendCoeff::DA:
    case BlendCoeff::IDA:
      return false;
    default:
      break;
  }
  switch (dst) {
    case BlendCoeff::Zero:
      return true;
    case BlendCoeff::SC:
      return srcOpacity == OpacityType::TransparentBlack;
    case BlendCoeff::SA:
      return srcOpacity == OpacityType::TransparentBlack || srcOpacity == OpacityType::TransparentAlpha;
    case BlendCoeff::ISA:
      return srcOpacity == OpacityType::Opaque;
    default:
      return false;
  }
}

void Paint::setShader(std::shared_ptr<Shader> shader) {
  shader_ = std::move(shader);
  // The query starts from opaque white so that shaders which modulate the colour they are given
  // (opacity or colour-filter wrappers around a constant) answer with what they would paint.
  Color constant = Color::White();
  if (shader_ != nullptr && shader_->asColor(&constant)) {
    float alpha = color_.alpha;
    color_ = constant;
    color_.alpha *= alpha;
    shader_ = nullptr;
  }
}

bool Paint::isOpaque() const {
  if (maskFilter_ != nullptr) {
    return false;
  }
  if (colorFilter_ != nullptr && !colorFilter_->isAlphaUnchanged()) {
    return false;
  }
  OpacityType opacity = OpacityType::Unknown;
  if (color_.alpha == 1.0f && (shader_ == nullptr || shader_->isOpaque())) {
    opacity = OpacityType::Opaque;
  } else if (color_.alpha == 0.0f) {
    if (shader_ == nullptr && color_.red == 0 && color_.green == 0 && color_.blue == 0) {
      opacity = OpacityType::TransparentBlack;
    } else {
      opacity = OpacityType::TransparentAlpha;
    }
  }
  return BlendModeIsOpaque(blendMode_, opacity);
}

bool Paint::nothingToDraw() const {
  switch (blendMode_) {
    case BlendMode::Dst:
      return true;
    case BlendMode::SrcOver:
    case BlendMode::DstOver:
    case BlendMode::DstOut:
    case BlendMode::SrcATop:
    case BlendMode::PlusLighter:
      return color_.alpha == 0.0f && (colorFilter_ == nullptr || colorFilter_->isAlphaUnchanged());
    default:
      return false;
  }
}

Paint Paint::makeWithMatrix(const Matrix& matrix) const {
  Paint result = *this;
  if (shader_ != nullptr) {
    result.shader_ = shader_->makeWithMatrix(matrix);
  }
  if (maskFilter_ != nullptr) {
    result.maskFilter_ = maskFilter_->makeWithMatrix(matrix);
  }
  return result;
}

}  // namespace vexa
