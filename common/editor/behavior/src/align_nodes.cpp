#include "behavior/src/align_nodes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "absl/log/log.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/task.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/node_geometry.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/src/utils/geometry_convert.h"
#include "entity/src/pools/entity_pools.h"

namespace behavior {
namespace {

constexpr uint32_t kTransformField = 12;

using Changes = std::vector<std::pair<NodePtr, std::shared_ptr<entity::SharedProperty>>>;

vexa::Rect boundsOf(const NodePtr& node) {
  return entity::getNodeBoundsInParent(node);
}

// The parent's own area in its coordinates.
vexa::Rect parentArea(dataproc::NodeTree& tree, const NodePtr& node) {
  NodePtr parent = tree.getParent(node);
  vexa::Point size = entity::getNodeSize(parent);
  return vexa::Rect::MakeWH(size.x, size.y);
}

void translate(Changes& changes, dataproc::NodeTree& tree, const NodePtr& node, float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  changes.push_back(makeTranslateChange(node, tree, vexa::Matrix::MakeTrans(dx, dy)));
}

// The groups the alignment works on: by container parent, or the whole list.
std::vector<std::vector<NodePtr>> groupsOf(dataproc::NodeTree& tree, const std::vector<NodePtr>& nodes,
                                           bool perParent) {
  if (!perParent) return {nodes};
  std::vector<std::vector<NodePtr>> groups;
  std::vector<NodePtr> parents;
  for (const NodePtr& node : nodes) {
    NodePtr parent = tree.getParent(node);
    auto found = std::find(parents.begin(), parents.end(), parent);
    if (found == parents.end()) {
      parents.push_back(parent);
      groups.push_back({node});
    } else {
      groups[found - parents.begin()].push_back(node);
    }
  }
  return groups;
}

void alignCentres(Changes& changes, dataproc::NodeTree& tree, const std::vector<NodePtr>& group,
                  uint32_t type) {
  vexa::Rect area;
  if (group.size() == 1) {
    area = parentArea(tree, group.front());
  } else {
    area = boundsOf(group.front());
    for (const NodePtr& node : group) {
      vexa::Rect b = boundsOf(node);
      area.setLTRB(std::min(area.left, b.left), std::min(area.top, b.top), std::max(area.right, b.right),
                   std::max(area.bottom, b.bottom));
    }
  }
  for (const NodePtr& node : group) {
    vexa::Rect b = boundsOf(node);
    if (type == kAlignVerticalCenters) {
      translate(changes, tree, node, 0, area.centerY() - b.centerY());
    } else {
      translate(changes, tree, node, area.centerX() - b.centerX(), 0);
    }
  }
}

float edgeOf(const vexa::Rect& r, uint32_t type) {
  switch (type) {
    case kAlignLeft:
      return r.left;
    case kAlignRight:
      return r.right;
    case kAlignTop:
      return r.top;
    case kAlignBottom:
      return r.bottom;
    default:
      throw std::invalid_argument("Invalid AlignmentType");
  }
}

void alignEdges(Changes& changes, dataproc::NodeTree& tree, const std::vector<NodePtr>& group,
                uint32_t type) {
  if (group.size() == 1) {
    const NodePtr& node = group.front();
    float target = edgeOf(parentArea(tree, node), type);
    float delta = target - edgeOf(boundsOf(node), type);
    const bool horizontal = type == kAlignLeft || type == kAlignRight;
    translate(changes, tree, node, horizontal ? delta : 0, horizontal ? 0 : delta);
    return;
  }
  // The reference is the extreme node; it does not move.
  const bool lowest = type == kAlignLeft || type == kAlignTop;
  size_t reference = 0;
  float target = edgeOf(boundsOf(group[0]), type);
  for (size_t i = 1; i < group.size(); ++i) {
    float edge = edgeOf(boundsOf(group[i]), type);
    if (lowest ? edge < target : edge > target) {
      target = edge;
      reference = i;
    }
  }
  const bool horizontal = type == kAlignLeft || type == kAlignRight;
  for (size_t i = 0; i < group.size(); ++i) {
    if (i == reference) continue;
    float delta = target - edgeOf(boundsOf(group[i]), type);
    translate(changes, tree, group[i], horizontal ? delta : 0, horizontal ? 0 : delta);
  }
}

void distribute(Changes& changes, dataproc::NodeTree& tree, const std::vector<NodePtr>& nodes, uint32_t type,
                bool snap) {
  if (nodes.size() <= 2) return;
  const bool vertical = type == kDistributeVertically;
  struct Item {
    NodePtr node;
    float start;
    float length;
  };
  std::vector<Item> items;
  for (const NodePtr& node : nodes) {
    vexa::Rect b = boundsOf(node);
    items.push_back({node, vertical ? b.top : b.left, vertical ? b.height() : b.width()});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.start < b.start; });
  float first = items.front().start;
  float last = first;
  float total = 0;
  for (const Item& item : items) {
    last = std::max(last, item.start + item.length);
    total += item.length;
  }
  const float gap = (last - first - total) / float(items.size() - 1);
  float position = first;
  for (size_t i = 0; i < items.size(); ++i) {
    float target = position;
    if (snap) target = std::round(target);
    // The first and the last item stay where they are.
    if (i > 0 && i + 1 < items.size()) {
      float delta = target - items[i].start;
      translate(changes, tree, items[i].node, vertical ? 0 : delta, vertical ? delta : 0);
    }
    position += items[i].length + gap;
  }
}

}  // namespace

std::pair<NodePtr, std::shared_ptr<entity::SharedProperty>> makeTranslateChange(
    const NodePtr& node, dataproc::NodeTree&, const vexa::Matrix& translation) {
  vexa::Matrix current = entity::getNodeTransform(node);
  vexa::Matrix result;
  result.setConcat(translation, current);
  bool fixed = false;
  if (std::isnan(result.getTranslateX()) || std::isnan(result.getTranslateY())) {
    if (std::isnan(result.getTranslateX())) result.setTranslateX(0);
    if (std::isnan(result.getTranslateY())) result.setTranslateY(0);
    fixed = true;
  }
  if (std::isnan(result.getScaleX()) || std::isnan(result.getScaleY()) || std::isnan(result.getSkewX()) ||
      std::isnan(result.getSkewY())) {
    vexa::Matrix identity;
    identity.setTranslate(result.getTranslateX(), result.getTranslateY());
    result = identity;
    fixed = true;
  }
  if (fixed) LOG(WARNING) << "fix_transform: found NaN in transform matrix";
  auto change = std::make_shared<entity::SharedProperty>();
  change->set(kTransformField, entity::obtainGlobalEntityPools()->intern<Schema::Matrix>(
                                   kTransformField, dataproc::to_schema_matrix(result)));
  return {node, change};
}

void alignNodesByType(const std::shared_ptr<dataproc::NodeTree>& tree,
                      const std::shared_ptr<dataproc::Commander>& commander,
                      const std::vector<NodePtr>& nodes, uint32_t type, bool perParent, bool snap) {
  if (!tree) return;
  Changes changes;
  if (type == kDistributeVertically || type == kDistributeHorizontally) {
    distribute(changes, *tree, nodes, type, snap);
  } else if (type == kAlignVerticalCenters || type == kAlignHorizontalCenters) {
    for (const auto& group : groupsOf(*tree, nodes, perParent)) alignCentres(changes, *tree, group, type);
  } else {
    for (const auto& group : groupsOf(*tree, nodes, perParent)) alignEdges(changes, *tree, group, type);
  }
  dataproc::NodeTreeEditor* editor = tree->editor();
  if (!editor) return;
  if (!changes.empty()) dataproc::SetPropertiesTask(tree, changes, true).perform();
  editor->commit(commander, 0);
}

void alignWithinContainer(const std::shared_ptr<dataproc::NodeTree>& tree,
                          const std::shared_ptr<dataproc::Commander>& commander, const NodePtr& node,
                          uint32_t type, bool perParent, bool snap) {
  if (!tree || !node) return;
  NodePtr parent = tree->getParent(node);
  if (!parent) return;
  if (dataproc::is_container_type(parent->nodeType())) {
    alignNodesByType(tree, commander, {node}, type, perParent, snap);
    return;
  }
  alignNodesByType(tree, commander, tree->getChildren(node).toVector(), type, perParent, snap);
}

}  // namespace behavior
