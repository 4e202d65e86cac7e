#pragma once

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/shader.h"

namespace vexa {

// Two shaders combined: the source's colours blended over the destination's by a mode.
class BlendShader final : public Shader {
 public:
  static constexpr int32_t kType = 3;

  BlendShader(BlendMode mode, std::shared_ptr<Shader> dst, std::shared_ptr<Shader> src)
      : mode_(mode), dst_(std::move(dst)), src_(std::move(src)) {}

  std::shared_ptr<Shader> makeWithMatrix(const Matrix& matrix) const override;
  int32_t type() const override { return kType; }
  bool isEqual(const Shader& other) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;

 private:
  BlendMode mode_;
  std::shared_ptr<Shader> dst_;
  std::shared_ptr<Shader> src_;
};

// Luminance (BT.709 weights) moved into alpha and the colour cleared, then alpha set to 1 where it
// reaches threshold and 0 elsewhere: opaque black where the input is at least that bright. Null
// for a threshold of 0 or less.
std::shared_ptr<ColorFilter> MakeLumaThresholdFilter(float threshold);
// The part of shader whose luminance reaches low percent and stays below high + 1 percent, as
// opaque black; null when high < low, low < 0 or there is no shader.
std::shared_ptr<Shader> MakeLuminanceBandShader(std::shared_ptr<Shader> shader, int low, int high);
// Bands around 74 percent (highlights) and 25 percent (shadows), widening with amount in 0..1.
std::shared_ptr<Shader> MakeHighlightsShader(std::shared_ptr<Shader> shader, float amount);
std::shared_ptr<Shader> MakeShadowsShader(std::shared_ptr<Shader> shader, float amount);
// Grain: fractal noise of frequency 1 / (scaleA * scaleB) on both axes, 3 octaves, turned by 37
// degrees; null when the noise cannot be made (a product that is not finite and above 0).
std::shared_ptr<Shader> MakeRotatedNoiseShader(float scaleA, float scaleB, float seed);

}  // namespace vexa
