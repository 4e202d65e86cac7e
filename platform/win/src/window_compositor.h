#pragma once

// Composition per top-level window: the presented surfaces (window_surface.h) of a top-level
// window and its visible descendants, drawn back to front in z-order on the shared GLES device,
// each clipped to its own and its ancestors' rectangles, blended as premultiplied colour over
// a transparent frame. The frame is read back and handed to the frame sink.

#include <cstdint>
#include <functional>

#include "platform/win/src/win_types.h"

namespace platform {

// Receives a composed frame: BGRA, premultiplied, rows top to bottom `stride` bytes apart. The
// buffer is valid only during the call. Runs on the thread that presented.
using FrameSinkCallback =
    std::function<void(HWND topLevel, const uint8_t* bgra, int width, int height, int stride)>;

class WindowCompositor {
 public:
  // Process-wide; an empty callback turns composition off.
  static void setFrameSink(FrameSinkCallback sink);
  // Composes the top-level window and hands the frame to the sink. False without a sink, a
  // device, or for a window that is not a live visible top-level window of positive size.
  static bool compose(HWND topLevel);
};

}  // namespace platform
