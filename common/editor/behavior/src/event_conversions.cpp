#include "behavior/src/event_conversions.h"

#include <array>

namespace behavior {

uint32_t perfHintKindToWire(uint8_t kind) {
  static constexpr std::array<uint32_t, 11> kWire = {0, 1, 2, 3, 10, 11, 12, 13, 14, 15, 16};
  return kind < kWire.size() ? kWire[kind] : 10;
}

std::shared_ptr<Schema::TimelinePlaybackStateData> motionPlaybackToWire(const MotionPlaybackRecord& record) {
  auto out = std::make_shared<Schema::TimelinePlaybackStateData>();
  out->set_playbackStatus(record.state == 1 || record.state == 2 ? record.state : 0);
  out->set_currentTimeUs(record.currentTimeUs);
  if (record.rootId) out->set_rootId(std::make_shared<Schema::GUID>(record.rootId->guid()));
  if (record.timelineId) out->set_timelineId(std::make_shared<Schema::GUID>(record.timelineId->guid()));
  out->set_ended(record.ended);
  return out;
}

}  // namespace behavior
