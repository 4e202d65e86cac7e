#pragma once

#include <memory>

#include "vexa/src/core/image_info.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class Context;
class GPUBuffer;
class GPUBufferProxy;
class RenderTargetProxy;

enum class ReadbackStatus : uint32_t { Ready = 0, Pending = 1, Failed = 2 };

// An asynchronous read of a rectangle of a GPU render target back to the CPU. The transfer runs
// when the context is flushed and submitted; every call is made with the context's device locked.
class SurfaceReadback {
 public:
  // Records, in the target's context, a transfer of rect into a new read-back buffer (what a
  // surface's asynchronous read does). Null when the rectangle is empty or outside the target.
  static std::shared_ptr<SurfaceReadback> Record(std::shared_ptr<RenderTargetProxy> renderTarget,
                                                 const Rect& rect,
                                                 AlphaType alphaType = AlphaType::Premultiplied);

  SurfaceReadback(const ImageInfo& info, std::shared_ptr<GPUBufferProxy> bufferProxy);
  ~SurfaceReadback();
  SurfaceReadback(const SurfaceReadback&) = delete;
  SurfaceReadback& operator=(const SurfaceReadback&) = delete;

  const ImageInfo& info() const { return info_; }

  bool isReady(Context* context);
  ReadbackStatus status(Context* context);
  // The pixels laid out as info (rows reversed with flipY), or null.
  const void* lockPixels(Context* context, bool flipY = false);
  void unlockPixels(Context* context);
  std::shared_ptr<GPUBuffer> getGPUBuffer(Context* context);

 private:
  std::shared_ptr<GPUBuffer> currentBuffer() const;

  ImageInfo info_;
  std::shared_ptr<GPUBufferProxy> bufferProxy_;
  void* pixels_ = nullptr;
  bool locked_ = false;
};

}  // namespace vexa
