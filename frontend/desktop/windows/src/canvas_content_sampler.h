#pragma once
// A diagnostics aid that exists only while the performance trace records: after a renderer's
// frame notice a canvas presenter lets it copy the canvas rectangle out of the shared texture; the
// copy is shrunk on the GPU (mip generation) to at most 256 pixels on its longer side, read back
// through a ring of three pixel buffers without stalling, turned into a grey image and written as
// a "canvas_sig" event. Used on the presenter's present thread only, with its device current.

#include <GLES3/gl3.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "canvas_signature_log.h"

namespace tovra {

class CanvasContentSampler {
 public:
  static constexpr uint32_t kMaxSampleSide = 256;
  static constexpr int kSlots = 3;

  struct Rect {
    int32_t left, top, right, bottom;
  };

  // The smallest level L with max(width, height) >> L <= 256.
  static uint32_t sampledLevel(uint32_t width, uint32_t height);

  CanvasContentSampler() = default;
  ~CanvasContentSampler();  // with the device current, or after the context is gone
  CanvasContentSampler(const CanvasContentSampler&) = delete;
  CanvasContentSampler& operator=(const CanvasContentSampler&) = delete;

  // Copies `rect` (texture pixels, clamped to the texture) of `texture` and queues its readback.
  void capture(GLuint texture, int32_t textureWidth, int32_t textureHeight, Rect rect, uint32_t rendererPid);
  // Reads finished readbacks without waiting; flushes the trace when the queue emptied after a
  // recorded signature.
  void drain();
  bool hasReadbacksInFlight() const { return !inFlight_.empty(); }
  // Drops the queue and every GL object; `disabled` stays.
  void reset();

  bool disabled() const { return disabled_; }
  uint32_t mipLevel() const { return mipLevel_; }
  uint32_t sampleWidth() const { return sampleWidth_; }
  uint32_t sampleHeight() const { return sampleHeight_; }
  const CanvasSignatureLog& signatureLog() const { return signatureLog_; }
  // The last grey image recorded (for diagnostics and tests).
  const GreyImage& lastGrey() const { return lastGrey_; }

 private:
  struct Slot {
    GLuint buffer = 0;  // pixel pack buffer of the sampled level
    GLsync fence = nullptr;
    uint64_t timestampUs = 0;
    uint32_t rendererPid = 0;
  };

  bool ensureResources(uint32_t width, uint32_t height);
  // False when the oldest readback is still in flight (only without waiting).
  bool readback(bool wait);
  void releaseResources();

  GLuint mipTexture_ = 0;
  GLuint readFramebuffer_ = 0;
  GLuint drawFramebuffer_ = 0;
  Slot slots_[kSlots];
  std::deque<int> inFlight_;
  int nextSlot_ = 0;
  uint32_t width_ = 0, height_ = 0;
  uint32_t mipLevel_ = 0;
  uint32_t sampleWidth_ = 0, sampleHeight_ = 0;
  bool disabled_ = false;
  bool recordedSinceFlush_ = false;
  CanvasSignatureLog signatureLog_;
  GreyImage lastGrey_;
};

// A sampler when the performance trace is recording, else null.
std::unique_ptr<CanvasContentSampler> createCanvasContentSampler();

}  // namespace tovra
