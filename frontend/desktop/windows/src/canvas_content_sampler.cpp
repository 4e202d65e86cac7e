#include "canvas_content_sampler.h"

#include <EGL/egl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "perf/perf_trace.h"
#include "platform/cef/src/cef_logging.h"

namespace tovra {
namespace {

constexpr GLuint64 kWaitForeverNs = 5'000'000'000ull;

}  // namespace

uint32_t CanvasContentSampler::sampledLevel(uint32_t width, uint32_t height) {
  uint32_t level = 0;
  const uint32_t side = std::max(width, height);
  while ((side >> level) > kMaxSampleSide) ++level;
  return level;
}

std::unique_ptr<CanvasContentSampler> createCanvasContentSampler() {
  if (!PerfTrace::instance().isRecording()) return nullptr;
  return std::make_unique<CanvasContentSampler>();
}

CanvasContentSampler::~CanvasContentSampler() {
  reset();
}

void CanvasContentSampler::capture(GLuint texture, int32_t textureWidth, int32_t textureHeight, Rect rect,
                                   uint32_t rendererPid) {
  if (disabled_ || !texture || eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  rect.left = std::max(rect.left, 0);
  rect.right = std::min(rect.right, textureWidth);
  if (rect.left >= rect.right) return;
  rect.top = std::max(rect.top, 0);
  rect.bottom = std::min(rect.bottom, textureHeight);
  if (rect.top >= rect.bottom) return;
  if (!ensureResources(static_cast<uint32_t>(rect.right - rect.left),
                       static_cast<uint32_t>(rect.bottom - rect.top)))
    return;
  if (inFlight_.size() >= static_cast<size_t>(kSlots)) readback(true);

  GLint previousRead = 0, previousDraw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mipTexture_, 0);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(rect.left, rect.top, rect.right, rect.bottom, 0, 0, static_cast<GLint>(width_),
                    static_cast<GLint>(height_), GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, mipTexture_);
  glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);

  const int slot = nextSlot_;
  nextSlot_ = (nextSlot_ + 1) % kSlots;
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mipTexture_,
                         static_cast<GLint>(mipLevel_));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slots_[slot].buffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, static_cast<GLsizei>(sampleWidth_), static_cast<GLsizei>(sampleHeight_), GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  if (slots_[slot].fence) glDeleteSync(slots_[slot].fence);
  slots_[slot].fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  slots_[slot].timestampUs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                       std::chrono::system_clock::now().time_since_epoch())
                                                       .count());
  slots_[slot].rendererPid = rendererPid;
  inFlight_.push_back(slot);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

bool CanvasContentSampler::ensureResources(uint32_t width, uint32_t height) {
  if (mipTexture_ && width == width_ && height == height_) return true;
  while (!inFlight_.empty()) readback(true);
  nextSlot_ = 0;
  releaseResources();
  const uint32_t level = sampledLevel(width, height);
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &mipTexture_);
  glBindTexture(GL_TEXTURE_2D, mipTexture_);
  glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(level + 1), GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height));
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &readFramebuffer_);
  glGenFramebuffers(1, &drawFramebuffer_);
  const uint32_t sampleWidth = std::max(1u, width >> level), sampleHeight = std::max(1u, height >> level);
  for (Slot& slot : slots_) {
    glGenBuffers(1, &slot.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(sampleWidth) * sampleHeight * 4, nullptr,
                 GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    LOG(WARNING) << "CanvasContentSampler: resource creation failed, hr=0x" << std::hex << error
                 << "; canvas sampling disabled";
    releaseResources();
    disabled_ = true;
    return false;
  }
  width_ = width;
  height_ = height;
  mipLevel_ = level;
  sampleWidth_ = sampleWidth;
  sampleHeight_ = sampleHeight;
  return true;
}

bool CanvasContentSampler::readback(bool wait) {
  if (inFlight_.empty()) return true;
  Slot& slot = slots_[inFlight_.front()];
  if (slot.fence) {
    const GLenum state = glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, wait ? kWaitForeverNs : 0);
    if (state == GL_TIMEOUT_EXPIRED && !wait) return false;
    glDeleteSync(slot.fence);
    slot.fence = nullptr;
  }
  inFlight_.pop_front();
  const size_t bytes = static_cast<size_t>(sampleWidth_) * sampleHeight_ * 4;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  const auto* pixels = static_cast<const uint8_t*>(
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT));
  if (pixels) {
    // Rows come bottom-up from the framebuffer read; the grey formula is the same for RGBA and BGRA.
    GreyImage grey =
        makeGreyImage(pixels, static_cast<size_t>(sampleWidth_) * 4, 0, 0, static_cast<int32_t>(sampleWidth_),
                      static_cast<int32_t>(sampleHeight_), 1, 1);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    lastGrey_ = grey;
    signatureLog_.record(slot.timestampUs, slot.rendererPid, std::move(grey));
    recordedSinceFlush_ = true;
  } else {
    LOG(WARNING) << "CanvasContentSampler: Map failed, hr=0x" << std::hex << glGetError();
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return true;
}

void CanvasContentSampler::drain() {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  while (!inFlight_.empty())
    if (!readback(false)) return;
  if (recordedSinceFlush_) {
    PerfTrace::instance().flush();
    recordedSinceFlush_ = false;
  }
}

void CanvasContentSampler::reset() {
  inFlight_.clear();
  releaseResources();
}

void CanvasContentSampler::releaseResources() {
  const bool current = eglGetCurrentContext() != EGL_NO_CONTEXT;
  for (Slot& slot : slots_) {
    if (current) {
      if (slot.fence) glDeleteSync(slot.fence);
      glDeleteBuffers(1, &slot.buffer);
    }
    slot = Slot{};
  }
  if (current) {
    glDeleteTextures(1, &mipTexture_);
    glDeleteFramebuffers(1, &readFramebuffer_);
    glDeleteFramebuffers(1, &drawFramebuffer_);
  }
  mipTexture_ = readFramebuffer_ = drawFramebuffer_ = 0;
  width_ = height_ = mipLevel_ = sampleWidth_ = sampleHeight_ = 0;
}

}  // namespace tovra
