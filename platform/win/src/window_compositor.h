#pragma once

// Composition per top-level window: the presented surfaces (window_surface.h) of a top-level
// window and its visible descendants, drawn back to front in z-order on the shared GLES device,
// each clipped to its own and its ancestors' rectangles, blended as premultiplied colour over
// a transparent frame. The frame is read back and presented through the frame sink
// (frame_sink.h) on the thread that composed it.

#include "platform/win/src/win_types.h"

namespace platform {

class WindowCompositor {
 public:
  // Composes the top-level window and presents the frame. False without a device, for a window
  // that is not a live visible top-level window of positive size, or when the sink refuses.
  static bool compose(HWND topLevel);
};

}  // namespace platform
