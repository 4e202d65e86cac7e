#include "entity/src/nodes/node_classes.h"

#include <array>
#include <mutex>

#include "entity/src/nodes/instance_node.h"
#include "entity/src/nodes/node_reads.h"
#include "schema_gen/schema.h"

namespace entity {
namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kVisibleField = 6;
constexpr uint32_t kLockedField = 7;
constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;
constexpr uint32_t kStackChildAlignSelfField = 69;
constexpr uint32_t kDevAssetField = 388;

using Creator = std::shared_ptr<BaseNodeMixin> (*)(std::shared_ptr<SharedProperty>);

struct ClassEntry {
  uint32_t type;
  Creator bare;
  Creator withPrototype;
};

template <class T>
constexpr ClassEntry entryOf(uint32_t type) {
  return ClassEntry{type, &make_node<T>, &make_node_with_proto<T>};
}

constexpr ClassEntry kClasses[] = {
    entryOf<DocumentNode>(1),
    entryOf<PageNode>(2),
    entryOf<GroupNode>(3),
    entryOf<FrameNode>(4),
    entryOf<BooleanOperationNode>(5),
    entryOf<VectorNode>(6),
    entryOf<StarNode>(7),
    entryOf<LineNode>(8),
    entryOf<EllipseNode>(9),
    entryOf<RectangleNode>(10),
    entryOf<PolygonNode>(11),
    entryOf<TextNode>(13),
    entryOf<ComponentNode>(15),
    entryOf<InstanceNode>(16),
    entryOf<SectionNode>(25),
    entryOf<VariableNode>(28),
    entryOf<VariableSetNode>(31),
    entryOf<SlideNode>(32),
    entryOf<SlideGridNode>(37),
    entryOf<SlideRowNode>(38),
    entryOf<DesignSystemNode>(48),
    entryOf<KeyframeTrackNode>(49),
    entryOf<KeyframeNode>(50),
};

const ClassEntry* classOf(uint32_t type) {
  for (const ClassEntry& entry : kClasses) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

bool flagSet(const BaseNodeMixin& node, uint32_t field) {
  uint32_t word;
  return node.getInto(field, word) && (word & 1);
}

template <class T>
std::shared_ptr<const T> pooledField(const BaseNodeMixin& node, uint32_t field) {
  PropertyReaderPtr view = node.propertyView();
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  uint32_t word;
  if (!view || !pools || !view->has(field, true) || !view->getInto(field, word)) return nullptr;
  return resolve<T>(*pools, field, word);
}

}  // namespace

bool SceneNode::isDevAsset() const {
  return flagSet(*this, kDevAssetField);
}
bool SceneNode::locked() const {
  return flagSet(*this, kLockedField);
}
bool SceneNode::visible() const {
  return flagSet(*this, kVisibleField);
}
std::shared_ptr<const Schema::Vector> SceneNode::size() const {
  return pooledField<Schema::Vector>(*this, kSizeField);
}
std::shared_ptr<const Schema::Matrix> SceneNode::transform() const {
  return pooledField<Schema::Matrix>(*this, kTransformField);
}
uint32_t SceneNode::stackChildAlignSelf() const {
  PropertyReaderPtr view = static_cast<const StackChildMixin*>(this)->propertyView();
  uint32_t word;
  return view && view->find(kStackChildAlignSelfField, word) ? word : 0;
}

void fill_frame_defaults(SharedProperty& property) {
  property.set(145, 0);
  property.set(kTypeField, 4);
  property.set(41, 0);
  property.set(40, 0);
}

std::shared_ptr<SharedProperty> make_frame_defaults() {
  auto property = std::make_shared<SharedProperty>();
  fill_frame_defaults(*property);
  return property;
}

std::shared_ptr<SharedProperty> node_prototype(uint32_t type) {
  static const auto kTable = [] {
    std::array<std::shared_ptr<SharedProperty>, 51> table;
    for (const ClassEntry& entry : kClasses) {
      auto prototype = entry.type == 4 ? make_frame_defaults() : std::make_shared<SharedProperty>();
      prototype->set(kTypeField, entry.type);
      table[entry.type] = std::move(prototype);
    }
    return table;
  }();
  return type < kTable.size() ? kTable[type] : nullptr;
}

std::shared_ptr<BaseNodeMixin> make_node_by_type(std::shared_ptr<SharedProperty> source, bool withPrototype) {
  if (!source || !source->has(kTypeField, true)) return nullptr;
  const ClassEntry* entry = classOf(source->get(kTypeField));
  if (!entry) return nullptr;
  return withPrototype ? entry->withPrototype(std::move(source)) : entry->bare(std::move(source));
}

std::shared_ptr<SceneNode> asSceneNode(const std::shared_ptr<BaseNodeMixin>& node) {
  if (!node) return nullptr;
  const uint32_t type = uint32_t(node->nodeType());
  if (type == 3 || !is_scene_node_type(type)) return nullptr;
  return std::dynamic_pointer_cast<SceneNode>(node);
}

namespace {

template <class Group>
std::shared_ptr<Group> groupOf(const std::shared_ptr<BaseNodeMixin>& node, bool (*carries)(uint32_t)) {
  if (!node || !carries(uint32_t(node->nodeType()))) return nullptr;
  return std::dynamic_pointer_cast<Group>(node);
}

}  // namespace

std::shared_ptr<GeometryMixin> asGeometryMixin(const std::shared_ptr<BaseNodeMixin>& node) {
  return groupOf<GeometryMixin>(node, &is_scene_node_type);
}
std::shared_ptr<Transform3DMixin> asSceneNodeBase(const std::shared_ptr<BaseNodeMixin>& node) {
  return groupOf<Transform3DMixin>(node, &is_scene_node_type);
}
std::shared_ptr<CornerRadiusMixin> asTypedNode(const std::shared_ptr<BaseNodeMixin>& node) {
  return groupOf<CornerRadiusMixin>(node, [](uint32_t type) { return hasCornerRadius(type); });
}
std::shared_ptr<RectangleCornersMixin> asContainerNode(const std::shared_ptr<BaseNodeMixin>& node) {
  return groupOf<RectangleCornersMixin>(node, [](uint32_t type) { return hasRectangleCorners(type); });
}
std::shared_ptr<StackContainerMixin> asStackContainer(const std::shared_ptr<BaseNodeMixin>& node) {
  return groupOf<StackContainerMixin>(node, [](uint32_t type) { return hasStackContainer(type); });
}
std::shared_ptr<IndependentStrokeWeightsMixin> asFrameNode(const std::shared_ptr<BaseNodeMixin>& node) {
  return groupOf<IndependentStrokeWeightsMixin>(
      node, [](uint32_t type) { return hasIndependentStrokeWeights(type); });
}
std::shared_ptr<ExportBackgroundMixin> asExportBackgroundView(const std::shared_ptr<BaseNodeMixin>& node) {
  return groupOf<ExportBackgroundMixin>(node, [](uint32_t type) { return hasExportBackground(type); });
}

}  // namespace entity
