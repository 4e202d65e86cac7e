#pragma once

#include <string>

#include "vexa/src/core/blend_mode.h"

namespace vexa {

class FragmentShaderBuilder;

// Writes GLSL that blends srcColor over dstColor with the mode into the declared vec4
// outputColor. Coefficient modes fold coverageColor in (hasCoverage picks the formula); the
// advanced modes ignore coverage. Coefficient modes declare the locals primaryOutputColor,
// (secondaryOutputColor,) dst and src in the current scope.
void AppendBlendMode(FragmentShaderBuilder* fragBuilder, const std::string& srcColor,
                     const std::string& coverageColor, const std::string& dstColor,
                     const std::string& outputColor, BlendMode mode, bool hasCoverage);

}  // namespace vexa
