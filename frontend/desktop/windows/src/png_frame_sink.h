#pragma once
// The frame sink of a headless run: each frame presented for the watched window is written as
// "<folder>/frame-NNNNN.png" (numbered from 0) and counted.

#include <atomic>
#include <functional>
#include <string>

#include "platform/win/src/frame_sink.h"

namespace tovra {

class PngFrameSink : public platform::FrameSink {
 public:
  explicit PngFrameSink(std::string folder) : folder_(std::move(folder)) {}

  // Frames of other windows go to the backend's own sink.
  void watch(HWND window) { window_ = window; }
  // Called after each written frame with the number of frames written so far.
  void setOnFrame(std::function<void(int count)> onFrame) { onFrame_ = std::move(onFrame); }
  int framesWritten() const { return written_; }

  bool present(HWND window, const uint8_t* pixels, int width, int height, int stride) override;

 private:
  std::string folder_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<int> written_{0};
  std::function<void(int)> onFrame_;
};

// Writes premultiplied BGRA rows as an 8-bit RGBA PNG (alpha unpremultiplied). False on failure.
bool writeBgraPng(const std::string& path, const uint8_t* pixels, int width, int height, int stride);

}  // namespace tovra
