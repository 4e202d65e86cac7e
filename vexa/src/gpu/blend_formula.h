#pragma once

#include <cstdint>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/gpu/render_pipeline_descriptor.h"

namespace vexa {

// What the shader writes to a fragment output when a fixed-function formula blends it.
enum class BlendOutputType : uint32_t {
  Zero,                           // transparent black; as secondary output: none
  Coverage,                       // coverage
  SrcTimesCoverage,               // src * coverage
  SrcAlphaTimesCoverage,          // src.a * coverage
  OneMinusSrcAlphaTimesCoverage,  // (1 - src.a) * coverage
  OneMinusSrcTimesCoverage,       // (1 - src) * coverage
};

// The fixed-function form of a coefficient blend mode:
// operation(primaryOutput * srcFactor, dst * dstFactor).
struct BlendFormula {
  BlendOutputType primaryOutputType = BlendOutputType::Zero;
  BlendOutputType secondaryOutputType = BlendOutputType::Zero;
  BlendFactor srcFactor = BlendFactor::Zero;
  BlendFactor dstFactor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;

  // True when the formula reads the second (dual-source) fragment output.
  bool needsDualSource() const { return secondaryOutputType != BlendOutputType::Zero; }
};

// True for the modes below Screen + 1, which fixed-function blending can do; then, when formula
// is not null, the formula of the mode with or without a coverage to fold in.
bool GetBlendFormula(BlendMode mode, bool hasCoverage, BlendFormula* formula);

// What is known of a draw's source colour.
enum class SourceKind : uint32_t {
  Unknown = 0,
  Opaque = 1,            // alpha 1
  TransparentBlack = 2,  // all four channels 0
  Transparent = 3,       // alpha 0, some colour or a shader
};

// True when drawing such a source with the mode replaces the destination completely.
bool BlendModeOverwritesDst(BlendMode mode, SourceKind kind);
// True when the mode (with or without coverage) needs the destination colour in the shader.
bool BlendModeNeedsDstColor(BlendMode mode, bool hasCoverage);

// The mode's name, as shader comments show it ("SrcOver").
const char* BlendModeName(BlendMode mode);

}  // namespace vexa
