#pragma once

// The synthetic Version of the Version benchmarks: 100k node changes, the same recipe as
// version_bench.js.

#include <memory>
#include <string>
#include <vector>

#include "schema_gen/schema.h"

namespace Schema {

inline constexpr uint32_t kVersionNodeCount = 100000;

inline std::shared_ptr<Version> makeVersion() {
  auto version = std::make_shared<Version>();
  std::vector<std::shared_ptr<NodeChange>> changes;
  changes.reserve(kVersionNodeCount);
  for (uint32_t i = 0; i < kVersionNodeCount; ++i) {
    auto c = std::make_shared<NodeChange>();
    auto guid = std::make_shared<GUID>();
    guid->set_sessionNumber(1);
    guid->set_localNumber(i);
    c->set_guid(guid);
    c->set_phase(NodePhase(0));
    auto parent = std::make_shared<ParentIndex>();
    auto parentGuid = std::make_shared<GUID>();
    parentGuid->set_sessionNumber(1);
    parentGuid->set_localNumber(i / 10);
    parent->set_guid(parentGuid);
    parent->set_position("a" + std::to_string(i % 7));
    c->set_parentIndex(parent);
    c->set_type(NodeType::FRAME);
    c->set_name("Node " + std::to_string(i));
    c->set_visible(true);
    c->set_opacity(0.5f);
    auto size = std::make_shared<Vector>();
    size->set_x(100);
    size->set_y(50);
    c->set_size(size);
    auto transform = std::make_shared<Matrix>();
    transform->set_m00(1);
    transform->set_m11(1);
    transform->set_m02(float(i % 1000));
    transform->set_m12(float(i / 1000));
    c->set_transform(transform);
    auto paint = std::make_shared<Paint>();
    paint->set_type(PaintType::SOLID);
    auto color = std::make_shared<Color>();
    color->set_r(0.25f);
    color->set_g(0.5f);
    color->set_b(0.75f);
    color->set_a(1);
    paint->set_color(color);
    paint->set_opacity(1);
    paint->set_visible(true);
    c->set_fillPaints({paint});
    changes.push_back(std::move(c));
  }
  version->set_nodeChanges(changes);
  return version;
}

}  // namespace Schema
