#include "entity/src/nodes/base_node.h"

#include "entity/src/utils/property.h"
#include "schema_gen/schema.h"

namespace entity {
namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kAssetKeyField = 387;
constexpr uint32_t kTokenField = 397;
constexpr uint32_t kFlagField = 398;

template <uint32_t kType>
class TypedNode final : public SceneNode {
 public:
  using SceneNode::SceneNode;
};
template <uint32_t kType>
class TypedPlainNode final : public BaseNodeMixin {
 public:
  using BaseNodeMixin::BaseNodeMixin;
};

using Factory = std::shared_ptr<BaseNodeMixin> (*)(std::shared_ptr<SharedProperty>);

template <uint32_t kType>
std::shared_ptr<BaseNodeMixin> makeTyped(std::shared_ptr<SharedProperty> property) {
  if constexpr (kType == 1 || kType == 2 || kType == 28 || kType == 31 || kType == 49 || kType == 50) {
    return std::make_shared<TypedPlainNode<kType>>(std::move(property));
  } else {
    return std::make_shared<TypedNode<kType>>(std::move(property));
  }
}

struct TypeEntry {
  uint32_t type;
  Factory make;
};

// One entry per node type that has an entity class.
constexpr TypeEntry kTypedNodes[] = {
    {1, makeTyped<1>},   {2, makeTyped<2>},   {3, makeTyped<3>},   {4, makeTyped<4>},   {5, makeTyped<5>},
    {6, makeTyped<6>},   {7, makeTyped<7>},   {8, makeTyped<8>},   {9, makeTyped<9>},   {10, makeTyped<10>},
    {11, makeTyped<11>}, {13, makeTyped<13>}, {15, makeTyped<15>}, {16, makeTyped<16>}, {25, makeTyped<25>},
    {28, makeTyped<28>}, {31, makeTyped<31>}, {32, makeTyped<32>}, {37, makeTyped<37>}, {38, makeTyped<38>},
    {48, makeTyped<48>}, {49, makeTyped<49>}, {50, makeTyped<50>},
};

}  // namespace

uint32_t BaseNodeMixin::get(uint32_t field) const {
  auto view = property();
  return view ? view->get(field) : 0;
}

bool BaseNodeMixin::getInto(uint32_t field, uint32_t& out) const {
  auto view = property();
  return view && view->getInto(field, out);
}

bool BaseNodeMixin::resolveContextValue(uint32_t, uint32_t, const BaseNodeMixin&) const {
  return false;
}

Schema::NodeType BaseNodeMixin::nodeType() const {
  return Schema::NodeType(get(kTypeField));
}

const NodeIdPtr& BaseNodeMixin::nodeId() const {
  static const NodeIdPtr kNone;
  return property_ ? property_->nodeId() : kNone;
}

std::shared_ptr<BaseNodeMixin> BaseNodeMixin::parent() const {
  auto owner = owner_.lock();
  return owner ? owner->parentOf(*this) : nullptr;
}

std::shared_ptr<BaseNodeMixin> BaseNodeMixin::ownerEntry() const {
  auto owner = owner_.lock();
  return owner ? owner->entryOf(*this) : nullptr;
}

std::string BaseNodeMixin::assetKey() const {
  auto view = propertyView();
  return pooledFieldText(view.get(), kAssetKeyField);
}

bool BaseNodeMixin::flag398() const {
  uint32_t value;
  return property_ && property_->getOwn(kFlagField, value) && (value & 1);
}

bool nodeHasToken(const BaseNodeMixin& node) {
  auto view = node.propertyView();
  return view && view->has(kTokenField, true);
}

std::string field387String(const BaseNodeMixin& node) {
  return node.assetKey();
}

bool hasAssetKey(const std::shared_ptr<BaseNodeMixin>& node) {
  return node && !node->assetKey().empty();
}

bool isLocalNode(const std::shared_ptr<BaseNodeMixin>& node, LocalNodeOptions options) {
  if (!node->assetKey().empty()) return false;
  if (!options.allowFlagged && node->flag398()) return false;
  if (!options.allowTokens && nodeHasToken(*node)) return false;
  return true;
}

bool is_scene_node_type(uint32_t type) {
  return type != 1 && type != 2 && type != 28 && type != 31 && type != 49 && type != 50;
}

std::shared_ptr<SceneNode> asSceneNode(const std::shared_ptr<BaseNodeMixin>& node) {
  if (!node) return nullptr;
  const uint32_t type = uint32_t(node->nodeType());
  if (type == 3 || !is_scene_node_type(type)) return nullptr;
  return std::dynamic_pointer_cast<SceneNode>(node);
}

std::shared_ptr<BaseNodeMixin> create_typed_node(std::shared_ptr<SharedProperty> property) {
  uint32_t type;
  if (!property || !property->getInto(kTypeField, type)) return nullptr;
  for (const TypeEntry& entry : kTypedNodes) {
    if (entry.type == type) return entry.make(std::move(property));
  }
  return nullptr;
}

}  // namespace entity
