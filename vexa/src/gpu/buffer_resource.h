#pragma once

#include <memory>

#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/resource.h"

namespace vexa {

class Context;

// A cached GPU buffer; any idle buffer of the same size and usage may be handed out again.
class BufferResource final : public Resource {
 public:
  static std::shared_ptr<BufferResource> Make(Context* context, size_t size, uint32_t usage);
  static ScratchKey ComputeScratchKey(size_t size, uint32_t usage);

  explicit BufferResource(std::shared_ptr<GPUBuffer> buffer) : buffer_(std::move(buffer)) {}

  size_t memoryUsage() const override { return buffer_->size(); }
  const std::shared_ptr<GPUBuffer>& gpuBuffer() const { return buffer_; }

 private:
  std::shared_ptr<GPUBuffer> buffer_;
};

}  // namespace vexa
