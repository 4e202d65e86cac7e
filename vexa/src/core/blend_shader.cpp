#include "vexa/src/core/blend_shader.h"

#include <algorithm>

#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {

std::shared_ptr<Shader> Shader::MakeBlend(BlendMode mode, std::shared_ptr<Shader> dst,
                                          std::shared_ptr<Shader> src) {
  if (mode == BlendMode::Dst) return dst;
  if (mode == BlendMode::Src) return src;
  if (mode == BlendMode::Clear) return MakeColorShader(Color::Transparent());
  if (dst == nullptr || src == nullptr) return nullptr;
  return std::make_shared<BlendShader>(mode, std::move(dst), std::move(src));
}

std::shared_ptr<Shader> BlendShader::makeWithMatrix(const Matrix& matrix) const {
  return MakeBlend(mode_, dst_->makeWithMatrix(matrix), src_->makeWithMatrix(matrix));
}

bool BlendShader::isEqual(const Shader& other) const {
  if (other.type() != kType) return false;
  const auto* blend = dynamic_cast<const BlendShader*>(&other);
  return blend != nullptr && blend->mode_ == mode_ && dst_->isEqual(*blend->dst_) &&
         src_->isEqual(*blend->src_);
}

FragmentProcessor* BlendShader::asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                                    const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  if (args.context == nullptr) return nullptr;
  auto* dst = dst_->asFragmentProcessor(args, uvMatrix, dstColorSpace);
  if (dst == nullptr) return nullptr;
  auto* src = src_->asFragmentProcessor(args, uvMatrix, dstColorSpace);
  if (src == nullptr) {
    dst->~FragmentProcessor();
    return nullptr;
  }
  return XfermodeFragmentProcessor::Make(args.context->drawingAllocator(), src, dst, mode_);
}

std::shared_ptr<ColorFilter> MakeLumaThresholdFilter(float threshold) {
  if (!(threshold > 0)) return nullptr;
  const float luminanceToAlpha[20] = {0, 0, 0, 0, 0, 0,       0,       0,       0, 0,
                                      0, 0, 0, 0, 0, 0.2126f, 0.7152f, 0.0722f, 0, 0};
  return ColorFilter::Compose(ColorFilter::Matrix(luminanceToAlpha), ColorFilter::MakeAlphaStep(threshold));
}

std::shared_ptr<Shader> MakeLuminanceBandShader(std::shared_ptr<Shader> shader, int low, int high) {
  if (shader == nullptr || high < low || low < 0) return nullptr;
  auto lowFilter =
      low == 0 ? nullptr : MakeLumaThresholdFilter(static_cast<float>(std::min(low, 99)) / 100.0f);
  auto highFilter = MakeLumaThresholdFilter(high < 99 ? static_cast<float>(high + 1) / 100.0f : 1.0f);
  auto highShader = shader->makeWithColorFilter(highFilter);
  if (lowFilter != nullptr) {
    return Shader::MakeBlend(BlendMode::DstOut, shader->makeWithColorFilter(lowFilter),
                             std::move(highShader));
  }
  return Shader::MakeBlend(BlendMode::DstOut, Shader::MakeColorShader(Color::Black()), std::move(highShader));
}

namespace {

int Percent(float value) {
  return std::clamp(static_cast<int>(value + 0.5f), 0, 99);
}

// Amounts outside 0..1 are clamped into it; NaN counts as 0.
float Amount(float amount) {
  return amount >= 0 ? std::min(amount, 1.0f) : 0.0f;
}

}  // namespace

std::shared_ptr<Shader> MakeHighlightsShader(std::shared_ptr<Shader> shader, float amount) {
  amount = Amount(amount);
  return MakeLuminanceBandShader(std::move(shader), Percent(74 - 24 * amount), Percent(74 + 25 * amount));
}

std::shared_ptr<Shader> MakeShadowsShader(std::shared_ptr<Shader> shader, float amount) {
  amount = Amount(amount);
  return MakeLuminanceBandShader(std::move(shader), Percent(25 - 25 * amount), Percent(25 + 24 * amount));
}

std::shared_ptr<Shader> MakeRotatedNoiseShader(float scaleA, float scaleB, float seed) {
  const float frequency = 1.0f / (scaleA * scaleB);
  auto noise = Shader::MakeFractalNoise(frequency, frequency, 3, seed);
  if (noise == nullptr) return nullptr;
  Matrix rotation;
  rotation.setRotate(37);
  return noise->makeWithMatrix(rotation);
}

}  // namespace vexa
