#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/image_shader.h"
#include "vexa/src/gpu/backend_objects.h"
#include "vexa/src/gpu/pixel_format.h"

class ID3D11Texture2D;

namespace vexa {

// A platform hardware buffer (a Direct3D 11 texture).
using HardwareBufferRef = ID3D11Texture2D*;

namespace GPUBufferUsage {
constexpr uint32_t INDEX = 0x10;
constexpr uint32_t VERTEX = 0x20;
constexpr uint32_t UNIFORM = 0x40;
constexpr uint32_t READBACK = 0x800;
}  // namespace GPUBufferUsage

namespace TextureUsage {
constexpr uint32_t TEXTURE_BINDING = 0x4;
constexpr uint32_t RENDER_ATTACHMENT = 0x10;
}  // namespace TextureUsage

enum class TextureType : uint32_t { None = 0, TwoD = 1, Rectangle = 2, External = 3 };

struct TextureDescriptor {
  TextureDescriptor() = default;
  // mipLevelCount is 1, or with mipmapped floor(log2(max(width, height))) + 1.
  TextureDescriptor(int width, int height, PixelFormat format, bool mipmapped = false, int sampleCount = 1,
                    uint32_t usage = TextureUsage::TEXTURE_BINDING | TextureUsage::RENDER_ATTACHMENT);

  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Unknown;
  int mipLevelCount = 1;
  int sampleCount = 1;
  uint32_t usage = 0;
};

enum class AddressMode : uint32_t { ClampToEdge = 0, Repeat = 1, MirrorRepeat = 2, ClampToBorder = 3 };
// FilterMode and MipmapMode are the sampling options' own (image_shader.h).

struct SamplerDescriptor {
  AddressMode addressModeX = AddressMode::ClampToEdge;
  AddressMode addressModeY = AddressMode::ClampToEdge;
  FilterMode minFilter = FilterMode::Linear;
  FilterMode magFilter = FilterMode::Linear;
  MipmapMode mipmapMode = MipmapMode::None;
};

enum class ShaderStage : uint32_t { Vertex = 0, Fragment = 1 };

struct ShaderModuleDescriptor {
  std::string code;
  ShaderStage stage = ShaderStage::Vertex;
};

// A GPU buffer of vertices, indices, uniforms or read-back pixels.
class GPUBuffer {
 public:
  GPUBuffer(size_t size, uint32_t usage) : size_(size), usage_(usage) {}
  virtual ~GPUBuffer() = default;

  size_t size() const { return size_; }
  uint32_t usage() const { return usage_; }

  // True when no fence is pending or it has signalled; never blocks.
  virtual bool isReady() const = 0;
  // Called when isReady is false.
  virtual void waitReady() {}
  // size SIZE_MAX maps to the end of the buffer; null on failure.
  virtual void* map(size_t offset = 0, size_t size = SIZE_MAX) = 0;
  virtual void unmap() = 0;
  virtual void insertReadbackFence() = 0;

 private:
  size_t size_;
  uint32_t usage_;
};

class GPUTexture {
 public:
  explicit GPUTexture(const TextureDescriptor& descriptor) : descriptor_(descriptor) {}
  virtual ~GPUTexture() = default;

  const TextureDescriptor& descriptor() const { return descriptor_; }
  int width() const { return descriptor_.width; }
  int height() const { return descriptor_.height; }
  PixelFormat format() const { return descriptor_.format; }

  virtual TextureType type() const = 0;
  virtual BackendTexture getBackendTexture() const = 0;
  virtual BackendRenderTarget getBackendRenderTarget() const = 0;
  virtual HardwareBufferRef getHardwareBuffer() const { return nullptr; }

 private:
  TextureDescriptor descriptor_;
};

class Semaphore {
 public:
  virtual ~Semaphore() = default;
  virtual BackendSemaphore getBackendSemaphore() const = 0;
};

class Sampler {
 public:
  virtual ~Sampler() = default;
};

class ShaderModule {
 public:
  virtual ~ShaderModule() = default;
};

class RenderPipeline {
 public:
  virtual ~RenderPipeline() = default;
};

class CommandBuffer {
 public:
  virtual ~CommandBuffer() = default;
};

}  // namespace vexa
