#include "bridge/include/bridge/base/utils.h"

#include <algorithm>
#include <cstring>

#include "absl/log/log.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/src/utils/tree_order.h"

namespace bridge {

int32_t copyToApiBuffer(const std::vector<char>& bytes) {
  return static_cast<int32_t>(BridgeAdapter::instance()->copyToBuffer(bytes.data(), bytes.size()));
}

std::string positionOf(const dataproc::NodePtr& node) {
  if (!node) return {};
  auto index = node->parentIndex();
  return index ? index->position() : std::string();
}

std::string formatSiblingPositions(const dataproc::NodeList& children) {
  std::string out = "[";
  for (size_t i = 0; i < children.size(); ++i) {
    if (i) out += ", ";
    out += positionOf(children[i]);
  }
  out += "]";
  return out;
}

std::optional<int64_t> siblingIndexByPosition(const dataproc::NodeList& children,
                                              const std::optional<std::string>& left,
                                              const std::optional<std::string>& right) {
  if (children.empty()) return 0;
  auto find = [&](const std::string& position) -> std::optional<int64_t> {
    auto it = std::lower_bound(
        children.begin(), children.end(), position,
        [](const dataproc::NodePtr& child, const std::string& p) { return positionOf(child) < p; });
    if (it != children.end() && positionOf(*it) == position) return it - children.begin();
    return std::nullopt;
  };
  if (left) {
    if (auto index = find(*left)) return *index + 1;
    LOG(ERROR) << "left node not found in siblings, left: " << *left
               << ", sibling positions: " << formatSiblingPositions(children);
    return std::nullopt;
  }
  if (right) {
    if (auto index = find(*right)) return *index;
    LOG(ERROR) << "right node not found in siblings, right: " << *right
               << ", sibling positions: " << formatSiblingPositions(children);
    return std::nullopt;
  }
  LOG(ERROR) << "left and right are both null";
  return std::nullopt;
}

std::optional<int64_t> childIndexBetween(dataproc::ITree& tree, const dataproc::NodePtr& parent,
                                         const std::optional<std::string>& leftId,
                                         const std::optional<std::string>& rightId) {
  dataproc::ChildList children = tree.getChildren(parent);
  if (children.empty()) return 0;
  if (!leftId && !rightId) {
    LOG(ERROR) << "left_id and right_id are both null";
    return std::nullopt;
  }
  auto positionOfId = [&](const std::optional<std::string>& id) -> std::optional<std::string> {
    if (!id) return std::nullopt;
    dataproc::NodePtr node = tree.getNodeImpl(entity::convertNodeId(*id));
    if (!node) return std::nullopt;
    return positionOf(node);
  };
  return siblingIndexByPosition(children.toVector(), positionOfId(leftId), positionOfId(rightId));
}

dataproc::NodeList sortInTreeOrder(dataproc::ITree& tree, const dataproc::NodeList& nodes) {
  dataproc::NodeList out = nodes;
  out.erase(std::unique(out.begin(), out.end()), out.end());
  std::stable_sort(out.begin(), out.end(), [&](const dataproc::NodePtr& a, const dataproc::NodePtr& b) {
    return foundation::compareTreeOrder(a, b, tree);
  });
  return out;
}

std::vector<std::string> filterSceneNodeIds(dataproc::ITree& tree, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    dataproc::NodePtr node = tree.getNodeImpl(entity::convertNodeId(id));
    if (node && entity::is_scene_node_type(uint32_t(node->nodeType()))) out.push_back(id);
  }
  return out;
}

std::vector<std::shared_ptr<Schema::ExportDataItem>> toExportDataItems(
    const std::vector<std::shared_ptr<ExportResult>>& results) {
  std::vector<std::shared_ptr<Schema::ExportDataItem>> items;
  auto table = BridgeAdapter::instance()->bufferTable();
  for (const auto& result : results) {
    if (!result || !result->data) continue;
    auto item = std::make_shared<Schema::ExportDataItem>();
    const uint32_t handle = table->adopt(result->data, result->size);
    item->set_dataHandle(handle);
    if (handle != ApiBufferTable::kInvalidHandle) {
      // The table owns the block now.
      result->data = nullptr;
      result->size = 0;
    }
    auto size = std::make_shared<Schema::Vector>();
    size->set_x(static_cast<float>(result->width));
    size->set_y(static_cast<float>(result->height));
    item->set_size(size);
    item->set_format(result->format);
    item->set_name(result->name);
    items.push_back(std::move(item));
  }
  return items;
}

std::shared_ptr<Schema::TitleEditEvent> toTitleEditEvent(const TitleEditRecord& record) {
  auto event = std::make_shared<Schema::TitleEditEvent>();
  if (record.node) event->set_nodeId(entity::nodeIdToString(record.node->nodeId()));
  event->set_value2(record.value2);
  event->set_value3(record.value3);
  event->set_value4(record.value4);
  event->set_value5(static_cast<uint32_t>(record.value5));
  event->set_value7(record.value7);
  const vexa::Point position = record.transform.mapXY(record.x, record.y);
  auto p = std::make_shared<Schema::Vector>();
  p->set_x(position.x);
  p->set_y(position.y);
  event->set_position(p);
  const vexa::Point corner = record.transform.mapXY(record.width, record.height);
  const vexa::Point origin = record.transform.mapXY(0, 0);
  auto size = std::make_shared<Schema::Vector>();
  size->set_x(corner.x - origin.x);
  size->set_y(corner.y - origin.y);
  event->set_endPosition(size);
  return event;
}

}  // namespace bridge

namespace bridge {

std::vector<uint8_t> takeApiBuffer(uint32_t handle) {
  auto table = BridgeAdapter::instance()->bufferTable();
  std::vector<uint8_t> bytes;
  const auto* data = static_cast<const uint8_t*>(table->get(handle));
  const uint64_t length = table->size(handle);
  if (data && length) bytes.assign(data, data + length);
  table->free(handle);
  return bytes;
}

Schema::BridgeJsUtilCallback readJsUtilAnswer(uint32_t handle) {
  std::vector<uint8_t> bytes = takeApiBuffer(handle);
  Schema::BridgeJsUtilCallback answer;
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  // A damaged answer keeps the fields decoded before the damage.
  (void)answer.decode(bb, nullptr);
  return answer;
}

}  // namespace bridge
