#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "entity/src/utils/node_id.h"

namespace ui::perf_hint {

// The figures behind a performance hint on one node.
struct PerfHintComplexity {
  std::array<uint64_t, 3> leading{};
  std::array<uint64_t, 4> grouped{};
  std::array<uint64_t, 8> trailing{};
  uint64_t total = 0;
};

// One performance hint the perf-hint observer detected on a node.
struct PerfHintRecord {
  entity::NodeIdPtr nodeId;
  float firstValue = 0;
  float secondValue = 0;
  uint32_t firstCount = 0;
  uint32_t secondCount = 0;
  bool firstFlag = false;
  uint32_t thirdCount = 0;
  bool secondFlag = false;
  std::vector<uint8_t> kinds;
  PerfHintComplexity complexity;
};

}  // namespace ui::perf_hint
