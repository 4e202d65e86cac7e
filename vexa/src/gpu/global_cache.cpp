#include "vexa/src/gpu/global_cache.h"

#include <algorithm>

#include "vexa/src/core/color.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/gradient_table_generator.h"
#include "vexa/src/gpu/program.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/shader_language_caps.h"

namespace vexa {

static constexpr char kSourceFile[] = "vexa/src/gpu/GlobalCache";

GlobalCache::GlobalCache(Context* context) : context_(context) {
  uniformFrames_.push_back(std::make_unique<UniformFrameSlot>());
  currentFrame_ = uniformFrames_.front().get();
}

GlobalCache::~GlobalCache() {
  uniformFrames_.clear();
  gradientLRU_.clear();
  gradientMap_.clear();
  programLRU_.clear();
  programMap_.clear();
}

std::shared_ptr<Program> GlobalCache::findProgram(const BytesKey& programKey) {
  auto result = programMap_.find(programKey);
  if (result == programMap_.end()) return nullptr;
  auto program = result->second;
  programLRU_.erase(program->cachedPosition_);
  programLRU_.push_front(program.get());
  program->cachedPosition_ = programLRU_.begin();
  return program;
}

void GlobalCache::addProgram(const BytesKey& programKey, std::shared_ptr<Program> program) {
  if (program == nullptr) return;
  if (&programKey != &program->programKey_) program->programKey_ = programKey;
  programLRU_.push_front(program.get());
  program->cachedPosition_ = programLRU_.begin();
  programMap_[programKey] = std::move(program);
  while (programLRU_.size() > kMaxProgramCount) {
    auto* oldest = programLRU_.back();
    programLRU_.pop_back();
    programMap_.erase(oldest->programKey_);
  }
}

std::shared_ptr<TextureProxy> GlobalCache::getGradient(const Color* colors, const float* positions,
                                                       int32_t count) {
  BytesKey key;
  for (int32_t i = 0; i < count; ++i) {
    key.write(colors[i].red);
    key.write(colors[i].green);
    key.write(colors[i].blue);
    key.write(colors[i].alpha);
    key.write(positions[i]);
  }
  auto found = gradientMap_.find(key);
  if (found != gradientMap_.end()) {
    auto* entry = found->second.get();
    gradientLRU_.erase(entry->position);
    gradientLRU_.push_front(entry);
    entry->position = gradientLRU_.begin();
    return entry->proxy;
  }
  auto generator = std::make_shared<GradientTableGenerator>(colors, positions, static_cast<size_t>(count));
  auto proxy = context_->proxyProvider()->createTextureProxy(std::move(generator), false, 0);
  if (proxy == nullptr) return nullptr;
  auto entry = std::make_unique<GradientEntry>();
  entry->proxy = proxy;
  entry->key = key;
  gradientLRU_.push_front(entry.get());
  entry->position = gradientLRU_.begin();
  gradientMap_[key] = std::move(entry);
  while (gradientLRU_.size() > kMaxGradientCount) {
    auto oldest = gradientMap_.find(gradientLRU_.back()->key);
    gradientLRU_.pop_back();
    gradientMap_.erase(oldest);
  }
  return proxy;
}

std::shared_ptr<GPUBuffer> GlobalCache::createRingBuffer() {
  auto buffer = context_->gpu()->createBuffer(kUniformBufferSize, GPUBufferUsage::UNIFORM);
  if (buffer == nullptr) return nullptr;
  currentFrame_->buffers.push_back(buffer);
  size_t total = 0;
  for (const auto& frame : uniformFrames_) total += frame->buffers.size();
  const size_t frames = uniformFrames_.size();
  bufferCountHistory_.add((total + frames - 1) / frames);
  return buffer;
}

std::shared_ptr<GPUBuffer> GlobalCache::findOrCreateUniformBuffer(size_t requestSize, size_t* outOffset) {
  const auto* caps = context_->shaderCaps();
  const size_t limit = std::max<size_t>(caps->maxUBOSize, kUniformBufferSize);
  const size_t alignment = caps->uboOffsetAlignment > 0 ? static_cast<size_t>(caps->uboOffsetAlignment) : 0;
  const size_t alignedSize =
      alignment == 0 ? requestSize : (requestSize + alignment - 1) / alignment * alignment;
  if (requestSize == 0 || alignedSize > limit) {
    PrintError(
        "[GlobalCache::findOrCreateUniformBuffer] invalid request buffer size: %zu, max UBO size: %zu, %s:%d",
        requestSize, limit, kSourceFile, __LINE__);
    return nullptr;
  }
  if (alignedSize > kUniformBufferSize) {
    auto buffer = context_->gpu()->createBuffer(alignedSize, GPUBufferUsage::UNIFORM);
    if (buffer != nullptr) *outOffset = 0;
    return buffer;
  }
  auto* frame = currentFrame_;
  if (frame->buffers.empty()) {
    if (createRingBuffer() == nullptr) {
      PrintError(
          "[GlobalCache::findOrCreateUniformBuffer] failed to create initial uniform buffer, request buffer "
          "size: %zu, %s:%d",
          requestSize, kSourceFile, __LINE__);
      return nullptr;
    }
    frame->bufferIndex = 0;
    frame->bufferOffset = 0;
  }
  if (frame->bufferIndex >= frame->buffers.size() ||
      frame->bufferOffset + alignedSize > frame->buffers[frame->bufferIndex]->size()) {
    const size_t nextIndex = frame->bufferIndex + 1;
    if (nextIndex >= frame->buffers.size() && createRingBuffer() == nullptr) {
      // The index stays on the last buffer the slot holds, so later requests never address
      // one it lacks.
      PrintError(
          "[GlobalCache::findOrCreateUniformBuffer] failed to create uniform buffer, request buffer size: "
          "%zu, "
          "%s:%d",
          requestSize, kSourceFile, __LINE__);
      return nullptr;
    }
    frame->bufferIndex = nextIndex;
    frame->bufferOffset = 0;
  }
  *outOffset = frame->bufferOffset;
  frame->bufferOffset += alignedSize;
  return frame->buffers[frame->bufferIndex];
}

void GlobalCache::resetUniformBuffer() {
  auto* queue = context_->gpu()->queue();
  currentFrame_->submissionTime = queue->currentTime;
  const int64_t completedTime = queue->completedTime();
  UniformFrameSlot* next = nullptr;
  for (const auto& frame : uniformFrames_) {
    if (frame.get() == currentFrame_) continue;
    if (frame->submissionTime <= completedTime) {
      next = frame.get();
      break;
    }
  }
  if (next == nullptr) {
    uniformFrames_.push_back(std::make_unique<UniformFrameSlot>());
    next = uniformFrames_.back().get();
  }
  const uint64_t keep = bufferCountHistory_.max();
  if (keep > 0 && next->buffers.size() > keep) next->buffers.resize(keep);
  next->bufferIndex = 0;
  next->bufferOffset = 0;
  currentFrame_ = next;
}

}  // namespace vexa
