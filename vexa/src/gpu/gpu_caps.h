#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

enum class Backend : uint32_t { None = 0, OpenGL = 1, Metal = 2, Vulkan = 3, WebGPU = 4, Direct3D = 5 };

struct GPUInfo {
  Backend backend = Backend::OpenGL;
  std::string version;
  std::string renderer;
  std::string vendor;
  std::vector<std::string> extensions;
};

struct GPUFeatures {
  bool semaphore = true;
  bool clampToBorder = false;
  bool textureBarrier = false;
  bool hasStandard = false;
};

struct GPULimits {
  int32_t maxTextureDimension2D = 0;
  int32_t maxSamplersPerShaderStage = 0;
  int64_t maxUniformBufferBindingSize = 0;
  int32_t minUniformBufferOffsetAlignment = 0;
  // Row bytes of texture-to-buffer copies are rounded up to this when it is 2 or more.
  int32_t bufferRowAlignment = 1;
};

}  // namespace vexa
