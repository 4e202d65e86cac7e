#pragma once

#include <vector>

#include "entity/src/utils/node_id.h"

namespace behavior {

// One region of the smart-select drag box: its rectangle, the nodes in it (entries may be null)
// and the node the region stands for (may be null).
struct SmartSelectBoxData {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  std::vector<entity::NodeIdPtr> nodes;
  entity::NodeIdPtr id;
};

}  // namespace behavior
