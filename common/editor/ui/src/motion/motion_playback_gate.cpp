#include "ui/src/motion/motion_playback_gate.h"

#include "foundation/src/off_main_dispatch.h"

namespace ui {

void MotionPlaybackGate::callback(std::function<void()> work) {
  foundation::dispatch_off_main(std::move(work));
}

}  // namespace ui
