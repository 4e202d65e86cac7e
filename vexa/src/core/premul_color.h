#pragma once

#include <cstdint>

#include "vexa/src/core/color.h"

namespace vexa {

class ColorSpaceXformSteps;

// The colour premultiplied by its alpha, converted by steps when given, each channel times 255
// clamped to 0..255 and truncated, packed red, green, blue, alpha from the lowest byte.
uint32_t PackPremulColor(const Color& color, const ColorSpaceXformSteps* steps = nullptr);

}  // namespace vexa
