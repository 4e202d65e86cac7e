#include "vexa/src/gpu/shader_language_caps.h"

#include <algorithm>

namespace vexa {

ShaderLanguageCaps::ShaderLanguageCaps(const GPUInfo& info, const GPULimits& limits) {
  if (info.version.size() >= 9 && info.version.find("OpenGL ES") != std::string::npos) {
    versionDeclaration = "#version 300 es";
    usesPrecisionQualifiers = true;
  } else {
    versionDeclaration = "#version 150";
  }
  usesInputAttachment = info.backend == Backend::WebGPU;
  maxFragmentSamplers = limits.maxSamplersPerShaderStage;
  maxUBOSize = static_cast<uint64_t>(std::max<int64_t>(limits.maxUniformBufferBindingSize, 0));
  uboOffsetAlignment = limits.minUniformBufferOffsetAlignment;

  struct FetchRow {
    const char* extension;
    bool needsCustomOutput;
    const char* colorName;
  };
  static constexpr FetchRow kFetchRows[] = {
      {"GL_EXT_shader_framebuffer_fetch", true, "gl_LastFragData[0]"},
      {"GL_NV_shader_framebuffer_fetch", false, "gl_LastFragData[0]"},
      {"GL_ARM_shader_framebuffer_fetch", false, "gl_LastFragColorARM"},
  };
  for (const auto& row : kFetchRows) {
    if (std::find(info.extensions.begin(), info.extensions.end(), row.extension) == info.extensions.end()) {
      continue;
    }
    frameBufferFetchSupport = true;
    frameBufferFetchNeedsCustomOutput = row.needsCustomOutput;
    frameBufferFetchColorName = row.colorName;
    frameBufferFetchExtension = row.extension;
    break;
  }
}

}  // namespace vexa
