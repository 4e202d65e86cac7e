#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/recent_max_tracker.h"

namespace vexa {

class Context;
class GPUBufferProxy;
class Program;
class TextureProxy;
struct Color;
struct RectStrokeStyle;

// The uniform buffers one submission fills, recycled once the GPU has finished it.
struct UniformFrameSlot {
  std::vector<std::shared_ptr<GPUBuffer>> buffers;
  size_t bufferIndex = 0;
  size_t bufferOffset = 0;
  int64_t submissionTime = 0;
};

// Per-context store of the GPU objects many draws share across flushes: programs by key (at
// most 256, least recently used evicted), gradient textures by their stops (at most 32, least
// recently used evicted) and the ring of uniform buffers. Used only on the context's thread.
class GlobalCache {
 public:
  static constexpr size_t kMaxProgramCount = 256;
  static constexpr size_t kMaxGradientCount = 32;
  static constexpr size_t kUniformBufferSize = 65536;
  static constexpr size_t kBufferCountHistory = 10;

  explicit GlobalCache(Context* context);
  ~GlobalCache();

  // The program of the key, made the most recently used; null when none is cached.
  std::shared_ptr<Program> findProgram(const BytesKey& programKey);
  void addProgram(const BytesKey& programKey, std::shared_ptr<Program> program);
  size_t programCount() const { return programMap_.size(); }

  // The 256 x 1 colour table of the gradient stops, made the most recently used; created on a
  // miss; null when the texture cannot be made (nothing is cached then).
  std::shared_ptr<TextureProxy> getGradient(const Color* colors, const float* positions, int32_t count);
  size_t gradientCount() const { return gradientMap_.size(); }

  // The shared index pattern of rectangle batches: filled or stroked (miter, round or bevel
  // join), with or without anti-aliasing; null for another join or when it cannot be made.
  std::shared_ptr<GPUBufferProxy> getRectIndexBuffer(bool antialias, const RectStrokeStyle* strokeStyle);
  // The shared index pattern of rounded rectangles: filled or stroked with anti-aliasing (aaType
  // not 0), else their bounding quads whatever the stroke.
  std::shared_ptr<GPUBufferProxy> getRRectIndexBuffer(bool stroke, int32_t aaType);
  // The shared index patterns of hairline line and quadratic segments.
  std::shared_ptr<GPUBufferProxy> getHairlineLineIndexBuffer();
  std::shared_ptr<GPUBufferProxy> getHairlineQuadIndexBuffer();

  // A uniform buffer and, in outOffset, where requestSize bytes may be written; null on failure.
  std::shared_ptr<GPUBuffer> findOrCreateUniformBuffer(size_t requestSize, size_t* outOffset);
  // Closes the current frame slot for the submission being prepared and takes a free one.
  void resetUniformBuffer();
  size_t uniformFrameCount() const { return uniformFrames_.size(); }
  const UniformFrameSlot& currentUniformFrame() const { return *currentFrame_; }

 private:
  std::shared_ptr<GPUBuffer> createRingBuffer();
  // The slot's buffer of the pattern repeated, made on first request; a failure leaves the slot
  // empty for the next request to try again.
  std::shared_ptr<GPUBufferProxy> indexBuffer(size_t slot, const uint16_t* pattern, size_t size,
                                              uint16_t vertexCount, size_t repeats);

  Context* context_ = nullptr;
  std::list<Program*> programLRU_;
  std::unordered_map<BytesKey, std::shared_ptr<Program>, BytesKeyHasher> programMap_;
  struct GradientEntry {
    std::shared_ptr<TextureProxy> proxy;
    BytesKey key;
    std::list<GradientEntry*>::iterator position;
  };
  std::list<GradientEntry*> gradientLRU_;
  std::unordered_map<BytesKey, std::unique_ptr<GradientEntry>, BytesKeyHasher> gradientMap_;
  std::vector<std::unique_ptr<UniformFrameSlot>> uniformFrames_;
  UniformFrameSlot* currentFrame_ = nullptr;
  RecentMaxTracker bufferCountHistory_{kBufferCountHistory};
  std::shared_ptr<GPUBufferProxy> indexBuffers_[14];
};

}  // namespace vexa
