#include "platform/win/src/frame_sink.h"

#include <cstring>

#include "platform/win/src/window_backend.h"
#include "platform/win/src/window_system.h"

namespace platform {

namespace {

std::mutex sinkMutex;
std::shared_ptr<FrameSink> overrideSink;

}  // namespace

bool validFrame(const uint8_t* pixels, int width, int height, int stride) {
  return pixels && width > 0 && height > 0 && stride / 4 >= width;
}

BgraFrame copyFrame(const uint8_t* pixels, int width, int height, int stride) {
  BgraFrame frame;
  frame.width = width;
  frame.height = height;
  frame.stride = width * 4;
  frame.pixels.resize(static_cast<size_t>(frame.stride) * height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(frame.pixels.data() + static_cast<size_t>(y) * frame.stride,
                pixels + static_cast<size_t>(y) * stride, frame.stride);
  }
  return frame;
}

bool RecordingFrameSink::present(HWND window, const uint8_t* pixels, int width, int height, int stride) {
  if (!validFrame(pixels, width, height, stride) || !IsWindow(window) || GetParent(window)) return false;
  BgraFrame frame = copyFrame(pixels, width, height, stride);
  std::lock_guard lock(mutex_);
  frames_[window] = std::move(frame);
  return true;
}

std::optional<BgraFrame> RecordingFrameSink::lastFrame(HWND window) const {
  std::lock_guard lock(mutex_);
  auto it = frames_.find(window);
  if (it == frames_.end()) return std::nullopt;
  return it->second;
}

void RecordingFrameSink::clear() {
  std::lock_guard lock(mutex_);
  frames_.clear();
}

RecordingFrameSink& recordedFrames() {
  static RecordingFrameSink* sink = new RecordingFrameSink;
  return *sink;
}

FrameSink& frameSink() {
  {
    std::lock_guard lock(sinkMutex);
    if (overrideSink) return *overrideSink;
  }
  if (auto* display = dynamic_cast<FrameSink*>(windowBackend())) return *display;
  return recordedFrames();
}

void setFrameSink(std::shared_ptr<FrameSink> sink) {
  std::lock_guard lock(sinkMutex);
  overrideSink = std::move(sink);
}

}  // namespace platform
