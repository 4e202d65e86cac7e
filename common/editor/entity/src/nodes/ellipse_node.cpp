#include "entity/src/nodes/ellipse_node.h"

#include <atomic>

#include "absl/log/log.h"
#include "entity/src/nodes/shape_defaults.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/node_id_convert.h"

namespace entity {
namespace {

constexpr uint32_t kFillPaintsField = 21;
constexpr uint32_t kTypeField = 4;
constexpr uint32_t kArcDataField = 38;
constexpr uint32_t kEllipseType = 9;
constexpr float kLightGrey = 228.0f / 255.0f;

std::atomic<uint32_t> gFallbacks{0};

Schema::ArcData fullArc() {
  Schema::ArcData arc;
  arc.set_startingAngle(0.0f);
  arc.set_endingAngle(kEllipseFullTurn);
  arc.set_innerRadius(0.0f);
  return arc;
}

// Counts one fallback; true when the line of this event is written.
bool countFallback() {
  const uint32_t count = gFallbacks.fetch_add(1, std::memory_order_relaxed) + 1;
  return count <= 10 || count % 1000 == 0;
}

std::string idText(const BaseNodeMixin& node) {
  const NodeIdPtr& id = node.nodeId();
  return id && id->record() ? dataproc::guids_to_string(*id) : std::string();
}

}  // namespace

std::shared_ptr<const Schema::ArcData> get_arc_data(const BaseNodeMixin& node) {
  uint32_t id;
  if (!node.getInto(kArcDataField, id)) return nullptr;
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  if (!pools) return nullptr;
  std::any value = pools->resolveAny(kArcDataField, id);
  if (auto* arc = std::any_cast<std::shared_ptr<const Schema::ArcData>>(&value)) return *arc;
  return nullptr;
}

std::shared_ptr<SharedProperty> EllipseArcs::makeDefaultProperties() {
  auto property = std::make_shared<SharedProperty>();
  applyShapeDefaults(*property);
  applyConstraintDefaults(*property);
  applyCornerDefaults(*property);
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  std::vector<std::shared_ptr<Schema::Paint>> fills{makeSolidPaint(kLightGrey, kLightGrey, kLightGrey, 1.0f)};
  property->set(kFillPaintsField, pools ? pools->internAny(kFillPaintsField, fills) : kNoId);
  property->set(kTypeField, kEllipseType);
  auto arc = std::make_shared<Schema::ArcData>(fullArc());
  property->set(kArcDataField, pools ? pools->intern(kArcDataField, arc) : kNoId);
  return property;
}

Schema::ArcData EllipseArcs::arcData(const BaseNodeMixin& node) {
  if (std::shared_ptr<const Schema::ArcData> arc = get_arc_data(node)) return *arc;
  if (countFallback()) {
    LOG(WARNING) << "[ellipse] arcData missing, fallback to default arc, node=" << idText(node);
  }
  return fullArc();
}

std::array<float, 3> EllipseArcs::arcValues(const BaseNodeMixin& node) {
  std::array<float, 3> values{0.0f, kEllipseFullTurn, 0.0f};
  std::shared_ptr<const Schema::ArcData> arc = get_arc_data(node);
  if (!arc) {
    if (countFallback()) {
      LOG(WARNING) << "[ellipse] arcData missing, fallback to default arc, node=" << idText(node);
    }
    return values;
  }
  const float* parts[3] = {arc->startingAngle(), arc->endingAngle(), arc->innerRadius()};
  bool missing = false;
  for (int i = 0; i < 3; ++i) {
    if (parts[i]) {
      values[i] = *parts[i];
    } else {
      missing = true;
    }
  }
  if (missing && countFallback()) {
    LOG(WARNING) << "[ellipse] arcData field missing, fallback to default arc, node=" << idText(node);
  }
  return values;
}

uint32_t EllipseArcs::fallbackEvents() {
  return gFallbacks.load(std::memory_order_relaxed);
}

}  // namespace entity
