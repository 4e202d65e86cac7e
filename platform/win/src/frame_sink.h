#pragma once

// Where the composed picture of a top-level window goes: to the display (the X11 backend puts it
// into the window with XPutImage), or, on the virtual desktop, into a recording of the last frame
// of each window that tests read back.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/src/win_types.h"

namespace platform {

// One frame: rows of BGRA pixels (premultiplied alpha), `stride` bytes apart, top row first.
struct BgraFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> pixels;  // height * stride bytes
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Presents `height` rows of `width` BGRA pixels for the top-level window `window`; the pixels
  // are read before the call returns. False when the window is not a live top-level window or
  // the frame is malformed (negative sizes, a stride shorter than a row, no pixels).
  virtual bool present(HWND window, const uint8_t* pixels, int width, int height, int stride) = 0;
};

// Keeps the last frame presented for each window; the virtual desktop's sink.
class RecordingFrameSink : public FrameSink {
 public:
  bool present(HWND window, const uint8_t* pixels, int width, int height, int stride) override;
  std::optional<BgraFrame> lastFrame(HWND window) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<HWND, BgraFrame> frames_;
};

// The sink of the installed backend: the display's when there is one, otherwise a process-wide
// RecordingFrameSink. `setFrameSink` replaces it (null restores the backend's own).
FrameSink& frameSink();
void setFrameSink(std::shared_ptr<FrameSink> sink);
// The process-wide recording used by the virtual desktop.
RecordingFrameSink& recordedFrames();

// True when the frame's sizes fit together: positive width and height, stride at least a row.
bool validFrame(const uint8_t* pixels, int width, int height, int stride);
// A copy of a valid frame with rows packed (stride = width * 4).
BgraFrame copyFrame(const uint8_t* pixels, int width, int height, int stride);

}  // namespace platform
