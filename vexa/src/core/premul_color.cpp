#include "vexa/src/core/premul_color.h"

#include <algorithm>

#include "vexa/src/core/color_space_xform_steps.h"

namespace vexa {

uint32_t PackPremulColor(const Color& color, const ColorSpaceXformSteps* steps) {
  float rgba[4] = {color.red * color.alpha, color.green * color.alpha, color.blue * color.alpha, color.alpha};
  if (steps != nullptr) steps->apply(rgba);
  uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) {
    const float value = std::clamp(rgba[i] * 255.0f, 0.0f, 255.0f);
    packed |= static_cast<uint32_t>(value) << (8 * i);
  }
  return packed;
}

}  // namespace vexa
