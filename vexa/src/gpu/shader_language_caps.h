#pragma once

#include <cstdint>
#include <string>

#include "vexa/src/gpu/gpu_caps.h"

namespace vexa {

// The GLSL dialect of a context and the shader limits its programs obey. Built once from the
// GPU's version string, extensions and limits; never changed afterwards.
struct ShaderLanguageCaps {
  ShaderLanguageCaps() = default;
  ShaderLanguageCaps(const GPUInfo& info, const GPULimits& limits);

  // The "#version" line written first in every shader, without a line break.
  std::string versionDeclaration;
  // True for OpenGL ES Shading Language 3.00: shaders declare precision.
  bool usesPrecisionQualifiers = false;
  // A fragment shader can read the destination colour directly.
  bool frameBufferFetchSupport = false;
  // The destination is read through an in-out colour output.
  bool frameBufferFetchNeedsCustomOutput = false;
  // The GLSL expression that yields the destination colour.
  std::string frameBufferFetchColorName;
  // The extension a shader requires to use that expression.
  std::string frameBufferFetchExtension;
  // The destination is read through a subpass input (WebGPU-style backends only).
  bool usesInputAttachment = false;
  int32_t maxFragmentSamplers = 0;
  uint64_t maxUBOSize = 0;
  int32_t uboOffsetAlignment = 1;
};

}  // namespace vexa
