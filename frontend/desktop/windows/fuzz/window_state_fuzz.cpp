// Any text read as a window state gives a valid placement only inside the work area.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/src/window_system.h"
#include "window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    platform::VirtualDesktop::reset();
    return true;
  }();
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  tovra::SavedWindowState state = tovra::parseWindowState(text);
  if (state.valid) {
    const RECT& r = state.placement.normalPosition;
    if (r.left < 0 || r.top < 0 || r.right > 1920 || r.bottom > 1040 || r.right < r.left ||
        r.bottom < r.top) {
      std::abort();
    }
    if (state.placement.showCmd != 1 && state.placement.showCmd != 3) std::abort();
  }
  tovra::initialPlacement(state);
  return 0;
}
