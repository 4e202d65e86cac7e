#pragma once

#include <cstdint>
#include <memory>

#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"

namespace behavior {

// The engine's performance-hint kind as the page knows it; kinds past the known ones read as 10.
uint32_t perfHintKindToWire(uint8_t kind);

// The playback state of a motion timeline as the motion module reports it.
struct MotionPlaybackRecord {
  uint32_t state = 0;
  int64_t currentTimeUs = 0;
  entity::NodeIdPtr rootId;
  entity::NodeIdPtr timelineId;
  bool ended = false;
};

// The message of a playback change: playing (1) and paused (2) are kept, any other state reads 0.
std::shared_ptr<Schema::TimelinePlaybackStateData> motionPlaybackToWire(const MotionPlaybackRecord& record);

}  // namespace behavior
