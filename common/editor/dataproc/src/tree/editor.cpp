#include "dataproc/src/tree/editor.h"

#include <algorithm>
#include <mutex>

#include "absl/log/log.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/node_position.h"
#include "dataproc/src/tree/tree_rw_lock.h"
#include "dataproc/src/tree/type_reset_value.h"
#include "entity/src/nodes/instance_node.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property_chain_keeper.h"
#include "entity/src/property/scale_handlers.h"
#include "motion/src/variable_consumption.h"

namespace dataproc {
namespace {

constexpr uint32_t kTypeField = 4;
constexpr uint32_t kComponentDataField = 86;
constexpr uint32_t kDerivedSymbolDataField = 126;
constexpr auto kMergeWindow = std::chrono::milliseconds(500);

using PropertyPtr = std::shared_ptr<entity::SharedProperty>;

PropertyPtr emptyProperty() {
  return std::make_shared<entity::SharedProperty>();
}

void markInserted(DirtyCache& cache, const NodePtr& node) {
  if (!node) return;
  auto view = node->property();
  cache.pendingFields[node->nodeId()] |= view ? view->keys(false) : entity::ProKeyBitSet();
}

void markRemoved(DirtyCache& cache, const NodePtr& node) {
  if (!node) return;
  const entity::NodeIdPtr& id = node->nodeId();
  cache.removed[id] = node;
  cache.updated.erase(id);
  cache.pendingFields.erase(id);
}

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kSizeField = 11;
constexpr uint32_t kTransformField = 12;
constexpr uint32_t kGuidPathField = 82;
constexpr uint32_t kParameterConsumptionField = 419;
constexpr uint32_t kInstanceType = 16;
constexpr uint32_t kNoWord = 0xFFFFFFFFu;

// Fields that place a node and that an instance's sub-node takes from its source.
const entity::ProKeyBitSet& structuralFields() {
  static const entity::ProKeyBitSet kFields{kGuidField, kParentIndexField, kTypeField,
                                            kSizeField, kTransformField,   kGuidPathField};
  return kFields;
}

// Fields whose values an instance scales.
const entity::ProKeyBitSet& scaledFields() {
  static const entity::ProKeyBitSet kFields{15, 89, 95, 96, 97, 98, 26, 32, 33,  34,  35, 45,
                                            46, 47, 60, 61, 67, 68, 59, 73, 236, 237, 24};
  return kFields;
}

entity::NodeIdPtr rootIdOf(const entity::NodeIdPtr& id) {
  if (!id || !isInstanceChildId(id)) return id;
  return entity::makeNodeIdHandle(id->record()->unparented);
}

// The node as an instance placed directly in the document (not inside another instance).
entity::InstanceNode* topLevelInstance(const NodePtr& node) {
  if (!node || !node->nodeId() || isInstanceChildId(node->nodeId())) return nullptr;
  // The class test first: reading the type builds the node's view, and most nodes are no instance.
  auto* instance = dynamic_cast<entity::InstanceNode*>(node.get());
  if (!instance || nodeTypeOf(node) != kInstanceType) return nullptr;
  return instance;
}

bool isTopLevelInstance(const NodePtr& node) {
  return topLevelInstance(node) != nullptr;
}

bool holdsField(const entity::PropertyReaderPtr& reader, uint32_t field) {
  uint32_t word;
  return reader && reader->getInto(field, word);
}

std::shared_ptr<const Schema::Vector> sizeOf(const entity::PropertyReaderPtr& reader) {
  uint32_t word;
  auto pools = entity::globalEntityPools();
  if (!reader || !pools || !reader->getInto(kSizeField, word)) return nullptr;
  std::any value = pools->resolveAny(kSizeField, word);
  if (auto* p = std::any_cast<std::shared_ptr<const Schema::Vector>>(&value)) return *p;
  if (auto* p = std::any_cast<std::shared_ptr<Schema::Vector>>(&value)) return *p;
  return nullptr;
}

// Writes the scaled value of every handled field of `values` into each target; nothing for a
// unit factor.
void scaleInto(const entity::SharedProperty& values, float factor,
               const std::vector<std::shared_ptr<entity::SharedProperty>>& targets) {
  if (entity::isUnitScale(factor) || !entity::globalEntityPools()) return;
  const entity::ScalePropertyHandlers& handlers = entity::getScalePropertyHandlers();
  values.keys(false).forEach([&](uint32_t field) {
    uint32_t word;
    if (!handlers.count(field) || !values.getOwn(field, word)) return;
    uint32_t scaled = entity::scaleStoredValue(field, word, factor, 0);
    for (const auto& target : targets) {
      if (target) target->set(field, scaled);
    }
  });
}

}  // namespace

void invalidateInstanceNode(ShadowTree* shadow, const NodePtr& node) {
  if (!node || !node->nodeId()) return;
  NodePtr target = node;
  if (isInstanceChildId(node->nodeId())) {
    if (!shadow) return;
    target = shadow->getNodeImpl(rootIdOf(node->nodeId()));
  }
  if (entity::InstanceNode* instance = topLevelInstance(target)) instance->markDirty();
}

bool hasFieldOutside(const entity::PropertyReaderPtr& property, const entity::ProKeyBitSet& mask) {
  if (!property) return false;
  bool outside = false;
  property->keys(false).forEach([&](uint32_t field) {
    bool numbered = (field >= 1 && field <= 427) || (field >= 10000 && field <= 10007);
    if (!numbered || !mask.test(field)) outside = true;
  });
  return outside;
}

entity::PropertyReaderPtr fieldSourceOf(const NodePtr& node, uint32_t field) {
  if (!node) return nullptr;
  if (auto keeper = node->overrideKeeper(); holdsField(keeper, field)) return keeper;
  auto fromNode = [&](const NodePtr& source) -> entity::PropertyReaderPtr {
    if (!source) return nullptr;
    for (const entity::PropertyReaderPtr& layer :
         {source->property(), source->layoutView(), source->viewKey()}) {
      if (holdsField(layer, field)) return layer;
    }
    return nullptr;
  };
  if (node->positionKeys().test(field)) {
    if (auto found = fromNode(node->positionSourceNode())) return found;
  }
  if (auto found = fromNode(node->inheritSource())) return found;
  if (auto layout = node->layoutView(); holdsField(layout, field)) return layout;
  if (holdsField(node->viewKey(), field)) return node->viewKey();
  return nullptr;
}

std::shared_ptr<entity::SharedProperty> collectDerivedValues(const NodePtr& node,
                                                             const entity::PropertyReaderPtr& property) {
  std::shared_ptr<entity::SharedProperty> values;
  if (!node || !property) return values;
  const entity::ScalePropertyHandlers& handlers = entity::getScalePropertyHandlers();
  property->keys(false).forEach([&](uint32_t field) {
    if (!handlers.count(field) || node->layoutKeys().test(field)) return;
    entity::PropertyReaderPtr source = fieldSourceOf(node, field);
    uint32_t word;
    if (!source || !source->getInto(field, word)) return;
    if (!values) values = std::make_shared<entity::SharedProperty>();
    values->set(field, word);
  });
  return values ? values : std::make_shared<entity::SharedProperty>();
}

float componentScaleFactor(const NodePtr& node, const entity::PropertyReaderPtr& property) {
  uint32_t word;
  auto pools = entity::globalEntityPools();
  if (property && pools && property->getInto(kComponentDataField, word)) {
    std::any value = pools->resolveAny(kComponentDataField, word);
    std::shared_ptr<const Schema::ComponentData> data;
    if (auto* p = std::any_cast<std::shared_ptr<const Schema::ComponentData>>(&value)) data = *p;
    if (auto* p = std::any_cast<std::shared_ptr<Schema::ComponentData>>(&value)) data = *p;
    if (data && data->scaleFactor()) return *data->scaleFactor();
  }
  return node ? node->scaleFactor() : 1.0f;
}

bool sizeEquals(const entity::PropertyReaderPtr& property, float width, float height) {
  auto size = sizeOf(property);
  return size && std::fabs(size->x() - width) < 0.001f && std::fabs(size->y() - height) < 0.001f;
}

bool sizeMatchesScaled(const NodePtr& node, const NodePtr& sizeSource,
                       const entity::PropertyReaderPtr& property) {
  auto size = sizeSource ? sizeOf(sizeSource->property()) : nullptr;
  if (!size) return false;
  float f = componentScaleFactor(node, property);
  if (std::fabs(f - 1.0f) <= 0.001f) return false;
  return sizeEquals(property, size->x() * f, size->y() * f);
}

bool sizeMatchesScaledOrSame(const NodePtr& node, const NodePtr& sizeSource,
                             const entity::PropertyReaderPtr& property) {
  auto size = sizeSource ? sizeOf(sizeSource->property()) : nullptr;
  if (!size) return false;
  float f = componentScaleFactor(node, property);
  return sizeEquals(property, size->x() * f, size->y() * f) || sizeEquals(property, size->x(), size->y());
}

void refreshScaledSize(const std::shared_ptr<entity::SharedProperty>& property, const NodePtr& node) {
  if (!property || !isTopLevelInstance(node)) return;
  auto keeper = node->overrideKeeper();
  uint32_t word;
  if (!keeper || !property->getOwn(kSizeField, word)) return;
  entity::SharedProperty size;
  size.set(kSizeField, word);
  scaleInto(size, node->scaleFactor(), {keeper->baseLevel(), property});
}

bool refreshConsumption(const NodePtr& node, const entity::PropertyReaderPtr& property) {
  if (!isTopLevelInstance(node) || !property || !property->has(kParameterConsumptionField, false))
    return false;
  auto keeper = node->overrideKeeper();
  if (!keeper) return false;
  std::shared_ptr<entity::SharedProperty>& own = keeper->baseLevel();
  auto map = motion::get_variable_consumption_map(property, false);
  if (map && map->entries() && !map->entries()->empty()) {
    auto pools = entity::globalEntityPools();
    uint32_t word =
        pools ? pools->intern(kParameterConsumptionField, std::make_shared<Schema::VariableDataMap>(*map))
              : kNoWord;
    own->set(kParameterConsumptionField, word);
    return true;
  }
  if (!own->has(kParameterConsumptionField, false)) return false;
  own->erase(kParameterConsumptionField);
  return true;
}

NodeTreeEditor::NodeTreeEditor(NodeTree* tree)
    : tree_(tree),
      shadow_(std::make_shared<ShadowTree>(tree, [tree](const PropertyPtr& p) { return tree->makeNode(p); })),
      sink_(std::make_shared<TreeSink>(tree)) {}

std::shared_ptr<NodeTreeEditor> NodeTreeEditor::attachTo(NodeTree& tree) {
  auto editor = std::make_shared<NodeTreeEditor>(&tree);
  tree.setEditor(editor);
  tree.setTombstoneTest([shadow = std::weak_ptr<ShadowTree>(editor->shadow_)](const entity::NodeIdPtr& id) {
    auto live = shadow.lock();
    return live && !in_committed_view() && live->isTombstoned(id);
  });
  return editor;
}

// ---- edits ----

void NodeTreeEditor::publish(bool flag) {
  runStage(&TreeObserver::onTreeWillPatch, direct_, working_);
  processPatch(*direct_, working_, flag);
  direct_->setType(kPatchTypeEdit);
  direct_->changes().clear();
}

void NodeTreeEditor::applyChanges(const Changes& changes, bool flag, PatchType patchType) {
  if (changes.empty()) return;
  if (patchType == kPatchTypeDisplay) direct_->setType(kPatchTypeDisplay);
  for (const auto& [node, property] : changes) {
    if (!node || !node->nodeId()) continue;
    direct_->add(node->nodeId(),
                 PatchItem::make(PatchItemKind::kUpdate, property ? property : emptyProperty()));
  }
  publish(flag);
}

void NodeTreeEditor::registerNode(const NodePtr& node) {
  if (node && node->nodeId()) registered_[node->nodeId()] = node;
}

NodePtr NodeTreeEditor::registeredNode(const entity::NodeIdPtr& id) const {
  auto it = registered_.find(id);
  return it == registered_.end() ? nullptr : it->second;
}

void NodeTreeEditor::insertNodes(const std::vector<NodePtr>& nodes) {
  for (const NodePtr& node : nodes) {
    if (!node || !node->nodeId()) continue;
    registerNode(node);
    PropertyPtr own = node->ownProperty();
    direct_->add(node->nodeId(), PatchItem::make(PatchItemKind::kInsert, own ? own : emptyProperty()));
  }
  publish(true);
}

std::pair<entity::Decimal, std::optional<entity::Decimal>> NodeTreeEditor::insertPosition(
    const NodePtr& parent, size_t index) {
  if (!parent || !parent->nodeId()) return {entity::Decimal("Q"), std::nullopt};
  std::vector<entity::NodeIdPtr> ids = shadow_->childIdsOf(parent->nodeId());
  std::vector<entity::Decimal> keys;
  for (const entity::NodeIdPtr& id : ids) {
    if (NodePtr node = shadow_->getNodeImpl(id)) keys.push_back(positionKeyOf(*node));
  }
  if (keys.empty()) return {entity::Decimal("Q"), std::nullopt};
  size_t n = keys.size();
  size_t i = std::min(index, n);
  if (i == 0) {
    const entity::Decimal& first = keys[0];
    bool allBlank = first.digits().find_first_not_of(' ') == std::string::npos;
    return {allBlank ? entity::Decimal::min().middleOf(first) : first.prev(), first};
  }
  if (i == n) return {keys[n - 1].next(), std::nullopt};
  const entity::Decimal& left = keys[i - 1];
  const entity::Decimal& right = keys[i];
  if (right < left) {
    LOG(ERROR) << "left node position is greater than right node position, left: " << left
               << ", right: " << right;
  }
  return {left.middleOf(right), right};
}

void NodeTreeEditor::addPositionDetails(const NodePtr& parent, const std::vector<NodePtr>& nodes,
                                        size_t index, bool insert) {
  if (!parent || !parent->nodeId()) return;
  auto [position, right] = insertPosition(parent, index);
  for (const NodePtr& node : nodes) {
    if (!node || !node->nodeId()) continue;
    auto placed = emptyProperty();
    setParentIndex(*placed, parent->nodeId()->guid(), position.digits());
    if (insert) {
      registerNode(node);
      PropertyPtr own = node->ownProperty();
      direct_->add(node->nodeId(), PatchItem::make(PatchItemKind::kInsert, own ? own : emptyProperty()));
    }
    direct_->add(node->nodeId(), PatchItem::make(PatchItemKind::kUpdate, placed));
    position = right ? position.middleOf(*right) : position.next();
  }
}

void NodeTreeEditor::insertNodes(const NodePtr& parent, const std::vector<NodePtr>& nodes, size_t index) {
  addPositionDetails(parent, nodes, index, true);
  publish(true);
}

void NodeTreeEditor::moveNodes(const NodePtr& parent, const std::vector<NodePtr>& nodes, size_t index) {
  addPositionDetails(parent, nodes, index, false);
  publish(true);
}

void NodeTreeEditor::setParentIndexes(
    const std::vector<std::pair<entity::NodeIdPtr, std::pair<Schema::GUID, std::string>>>& values) {
  for (const auto& [id, value] : values) {
    auto placed = emptyProperty();
    setParentIndex(*placed, value.first, value.second);
    direct_->add(id, PatchItem::make(PatchItemKind::kUpdate, placed));
  }
  publish(true);
}

void NodeTreeEditor::removeNodes(const std::vector<NodePtr>& nodes) {
  for (const NodePtr& node : nodes) {
    if (node && node->nodeId())
      direct_->add(node->nodeId(), PatchItem::make(PatchItemKind::kRemove, emptyProperty()));
  }
  publish(true);
}

// ---- processing ----

void NodeTreeEditor::processPatch(const Patch& patch, DirtyCache& cache, bool refreshDerived) {
  if (patch.empty()) return;
  forward_->raiseType(patch.type());
  bool buildMode = inBuildMode();
  std::vector<Move> moves;
  // Moves are judged against the structure the whole patch leaves (an undo moves several nodes
  // at once, and one at a time they may pass through a cycle).
  entity::NodeIdMap<entity::NodeIdPtr> savedParents = std::move(pendingParents_);
  pendingParents_ = savedParents;
  for (const auto& [id, item] : patch.changes()) {
    NodePosition target;
    if (item && item->kind == PatchItemKind::kUpdate && item->property &&
        readNodePosition(*item->property, target) && target.parent) {
      pendingParents_[id] = target.parent;
    }
  }
  for (const auto& [id, original] : patch.changes()) {
    if (!original) continue;
    PatchItemPtr item = original;
    if (buildMode) {
      if (item->kind == PatchItemKind::kInsert || item->kind == PatchItemKind::kRemove) continue;
      if (item->property &&
          (item->property->has(kTypeField, false) || item->property->has(kParentIndexField, false))) {
        item->makeUnique();
        item->property->erase(kTypeField);
        item->property->erase(kParentIndexField);
      }
    }
    switch (item->kind) {
      case PatchItemKind::kUpdate:
        processUpdate(id, item, cache, refreshDerived, patch.type(), moves, patch);
        break;
      case PatchItemKind::kInsert:
        processInsert(id, item, cache);
        break;
      case PatchItemKind::kRemove:
        processRemove(id, item, cache);
        break;
      case PatchItemKind::kNone:
        break;
    }
  }
  std::vector<const Move*> reparent;
  for (const Move& move : moves) {
    if (move.oldParent) cache.childrenOf(move.oldParent, shadow_.get()).erase(move.child);
    if (move.newParent) cache.childrenOf(move.newParent, shadow_.get()).insert(move.child);
    if (move.explicitMove && !isInstanceChildId(move.child) && !isInstanceChildId(move.newParent)) {
      reparent.push_back(&move);
    }
  }
  // Record the moves in an order in which none passes through a cycle; what is left is refused
  // by the shadow tree.
  for (bool progress = true; progress && !reparent.empty();) {
    progress = false;
    for (auto it = reparent.begin(); it != reparent.end();) {
      const Move& move = **it;
      if (move.newParent && shadow_->isSelfOrAncestor(move.child, move.newParent)) {
        ++it;
        continue;
      }
      shadow_->setParent(move.child, move.newParent);
      it = reparent.erase(it);
      progress = true;
    }
  }
  for (const Move* move : reparent) shadow_->setParent(move->child, move->newParent);
  pendingParents_ = std::move(savedParents);
}

bool NodeTreeEditor::wouldBeOwnAncestor(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent) {
  entity::NodeIdSet visited;
  for (entity::NodeIdPtr at = parent; at;) {
    if (sameId(at, id)) return true;
    if (!visited.insert(at).second) return false;
    auto pending = pendingParents_.find(at);
    at = pending != pendingParents_.end() ? pending->second : shadow_->parentIdOf(at);
  }
  return false;
}

NodePtr NodeTreeEditor::lookupNode(const entity::NodeIdPtr& id) {
  if (shadow_->isTombstoned(id)) return nullptr;
  if (auto cache = tree_->nodeCache()) {
    if (NodePtr node = cache->get(id)) return node;
  }
  if (NodePtr node = shadow_->getNodeImpl(id)) return node;
  if (isInstanceChildId(id)) return tree_->getNodeImpl(id);
  return nullptr;
}

entity::NodeIdPtr NodeTreeEditor::parentIdFor(const NodePtr& node) {
  if (!node) return nullptr;
  if (entity::NodeIdPtr parent = positionParentId(*node)) return parent;
  NodePtr parent = shadow_->parentNodeOf(node->nodeId());
  return parent ? parent->nodeId() : nullptr;
}

void NodeTreeEditor::processUpdate(const entity::NodeIdPtr& id, const PatchItemPtr& item, DirtyCache& cache,
                                   bool refreshDerived, PatchType patchType, std::vector<Move>& moves,
                                   const Patch& patch) {
  NodePtr node = lookupNode(id);
  if (!node) return;
  NodePtr cached = tree_->nodeCache() ? tree_->nodeCache()->get(id) : nullptr;
  uint32_t oldType = nodeTypeOf(cached ? cached : node);
  const PropertyPtr& change = item->property;
  if (change && change->has(kTypeField, true) && change->get(kTypeField) != oldType) {
    processReplace(id, item, cache);
    return;
  }
  // A new parent that is the node itself or lies below it would take the subtree out of the
  // document: the move is dropped before it is recorded.
  NodePosition position;
  if (change && readNodePosition(*change, position) && position.parent &&
      wouldBeOwnAncestor(id, position.parent)) {
    LOG(WARNING) << "[NodeTreeEditor] parentIndex of " << idText(id)
                 << " names itself or a descendant; ignored";
    item->makeUnique();
    item->property->erase(kParentIndexField);
    pendingParents_.erase(id);
  }
  entity::ProKeyBitSet mask = item->property ? item->property->keys(false) : entity::ProKeyBitSet();
  if (ShadowTree::canTouch(id)) {
    if (shadow_->touch(id)) shadow_->writeDelta(id, item->property);
  } else if (id && ShadowTree::canTouch(rootIdOf(id))) {
    shadow_->touch(rootIdOf(id));
  }
  NodePtr current = id ? shadow_->getNodeImpl(id) : nullptr;
  if (!current) current = node;
  if (patchType == 0) {
    if (item->property && item->property->has(kDerivedSymbolDataField, false)) {
      if (entity::InstanceNode* instance = topLevelInstance(current)) instance->invalidateResolved();
    }
  } else {
    // The patches record the change as refined, so that redo gives back what this commit does.
    if (refineInstanceUpdate(id, item, node, current, refreshDerived, patchType, patch) &&
        ShadowTree::canTouch(id)) {
      shadow_->writeDelta(id, item->property);
    }
  }
  forward_->add(id, item);
  staged_->add(id, item);
  bool moved = false;
  auto updated = cache.updated.find(id);
  if (updated != cache.updated.end() && updated->second.fields.test(kParentIndexField)) moved = true;
  bool explicitMove = item->property && item->property->has(kParentIndexField, true);
  if (moved || explicitMove) {
    NodePtr oldParent = shadow_->parentNodeOf(id);
    NodePosition target;
    entity::NodeIdPtr newParent;
    if (explicitMove && readNodePosition(*item->property, target)) newParent = target.parent;
    moves.push_back(Move{id, oldParent ? oldParent->nodeId() : nullptr, newParent, explicitMove});
  }
  // The undo image: the node's committed value of every changed field, else the field's reset
  // value for the node's type.
  auto undo = emptyProperty();
  PropertyPtr own = node->ownProperty();
  if (item->property) {
    item->property->keys(true).forEach([&](uint32_t field) {
      uint32_t word = 0;
      if (own && own->getOwn(field, word)) {
        undo->set(field, word);
      } else if (int64_t reset = type_reset_value_id(oldType, field); reset != -1) {
        undo->set(field, uint32_t(reset));
      }
    });
  }
  inverse_->prepend(id, PatchItem::make(PatchItemKind::kUpdate, undo));
  cache.markFields(id, mask);
}

bool NodeTreeEditor::refineInstanceUpdate(const entity::NodeIdPtr& id, const PatchItemPtr& item,
                                          const NodePtr& node, const NodePtr& current, bool refreshDerived,
                                          PatchType patchType, const Patch& patch) {
  if (!item->property || !current) return false;
  bool rewrote = false;
  const bool buildMode = inBuildMode();
  // A sub-node of an instance takes its placement from its source: a structural change is kept
  // only where it really departs from the source's value.
  if (isInstanceChildId(id)) {
    const entity::ProKeyBitSet& own = current->identityKeys();
    entity::ProKeyBitSet touched = item->property->keys(false);
    bool departs = false;
    structuralFields().forEach([&](uint32_t field) {
      if (touched.test(field) && !own.test(field) && !scaledFields().test(field)) departs = true;
    });
    if (departs) {
      structuralFields().forEach([&](uint32_t field) {
        if (field == kGuidField || field == kGuidPathField || !touched.test(field)) return;
        entity::PropertyReaderPtr source;
        if (NodePtr position = current->positionSourceNode()) {
          auto it = patch.changes().find(position->nodeId());
          if (it != patch.changes().end() && it->second && holdsField(it->second->property, field)) {
            source = it->second->property;
          }
        }
        if (!source) source = fieldSourceOf(current, field);
        uint32_t changed = kNoWord;
        uint32_t original = kNoWord;
        bool keep = !own.test(field) && !scaledFields().test(field) && source &&
                    item->property->getOwn(field, changed) && source->getInto(field, original) &&
                    changed != original;
        if (keep) return;
        item->makeUnique();
        item->property->erase(field);
        rewrote = true;
        if (auto derived = current->derivedProperty()) {
          derived->erase(field);
          invalidateInstanceNode(shadow_.get(), current);
        }
      });
      if (!current->derivedProperty()) {
        entity::NodeIdPtr root = rootIdOf(id);
        NodePtr instance = shadow_->getNodeImpl(root);
        if (!instance && !buildMode) instance = tree_->getNodeImpl(root);
        if (auto* top = topLevelInstance(instance)) {
          if (auto derived = top->derivedPropertyFor(id)) current->setDerivedProperty(derived);
        }
      }
    }
  }
  const std::shared_ptr<entity::SharedProperty>& change = item->property;
  if (auto derived = current->derivedProperty()) {
    const entity::ProKeyBitSet& own = current->identityKeys();
    change->keys(false).forEach([&](uint32_t field) {
      uint32_t word;
      if (!own.test(field) && change->getOwn(field, word)) derived->set(field, word);
    });
    if (hasFieldOutside(change, own)) invalidateInstanceNode(shadow_.get(), current);
  }
  if (refreshDerived && current->inheritFrom()) {
    if (auto keeper = current->overrideKeeper()) {
      scaleInto(*collectDerivedValues(current, change), current->scaleFactor(), {keeper->baseLevel()});
      if (hasFieldOutside(change, current->layoutKeys())) invalidateInstanceNode(shadow_.get(), current);
    }
  }
  entity::InstanceNode* instance = topLevelInstance(current);
  if (!instance) return rewrote;
  NodePtr cached = tree_->nodeCache() ? tree_->nodeCache()->get(id) : nullptr;
  const bool otherCached = cached && cached != current && !buildMode;
  if (change->has(kSizeField, false)) {
    NodePtr sizeSource = cached ? cached : node;
    bool rebuild = false;
    if (patchType == kPatchTypeEdit) rebuild = !sizeMatchesScaled(current, sizeSource, change);
    if (patchType == kPatchTypeDerived) rebuild = !sizeMatchesScaledOrSame(current, sizeSource, change);
    if (rebuild) {
      item->makeUnique();
      // The cached node scales the size as given, not the size the current node scaled already.
      auto unscaled = std::make_shared<entity::SharedProperty>();
      uint32_t word;
      if (item->property->getOwn(kSizeField, word)) unscaled->set(kSizeField, word);
      refreshScaledSize(item->property, current);
      rewrote = true;
      invalidateInstanceNode(shadow_.get(), current);
      if (otherCached) {
        refreshScaledSize(unscaled, cached);
        uint32_t scaled;
        if (unscaled->getOwn(kSizeField, scaled) && scaled != word) item->property->set(kSizeField, scaled);
      }
    }
  }
  if (refreshDerived && change->has(kParameterConsumptionField, false)) {
    if (refreshConsumption(current, item->property)) invalidateInstanceNode(shadow_.get(), current);
    if (otherCached && refreshConsumption(cached, item->property))
      invalidateInstanceNode(shadow_.get(), cached);
  }
  if (item->property->has(kComponentDataField, false) ||
      item->property->has(kDerivedSymbolDataField, false)) {
    instance->setDerivedSource(item->property, true);
  }
  return rewrote;
}

void NodeTreeEditor::processInsert(const entity::NodeIdPtr& id, const PatchItemPtr& item, DirtyCache& cache) {
  NodePtr cached = tree_->nodeCache() ? tree_->nodeCache()->get(id) : nullptr;
  if (shadow_->isTombstoned(id)) cached = nullptr;
  if (cached && item->property && item->property->has(kTypeField, true) &&
      item->property->get(kTypeField) != nodeTypeOf(cached)) {
    registered_.erase(id);
    processReplace(id, item, cache);
    return;
  }
  NodePtr node = registeredNode(id);
  registered_.erase(id);
  if (!node) {
    auto property = emptyProperty();
    if (item->property) property->merge(item->property, true);
    property->setGuid(id);
    node = tree_->makeNode(property);
  }
  if (node && item->property && node->ownProperty() && node->ownProperty() != item->property) {
    node->ownProperty()->merge(item->property, false);
  }
  if (cached) {
    cache.childrenOf(id, shadow_.get());
    if (NodePtr oldParent = shadow_->parentNodeOf(id))
      cache.childrenOf(oldParent->nodeId(), shadow_.get()).erase(id);
  }
  entity::NodeIdPtr parent = parentIdFor(node);
  cache.childrenOf(parent, shadow_.get()).insert(id);
  if (cached) {
    auto restore = emptyProperty();
    if (auto view = cached->property()) restore->merge(view, true);
    inverse_->prepend(id, PatchItem::make(PatchItemKind::kInsert, restore));
  } else {
    inverse_->prepend(id, PatchItem::make(PatchItemKind::kRemove, emptyProperty()));
  }
  forward_->add(id, item);
  staged_->add(id, item);
  bool placed = false;
  if (cached && ShadowTree::canTouch(id)) {
    if (shadow_->touch(id)) shadow_->writeDelta(id, item->property);
    placed = true;
  } else if (!cached && ShadowTree::canTouch(id) && item->property && item->property->has(kTypeField, true)) {
    placed = shadow_->insert(id, item->property, node) != nullptr;
  }
  if (placed && parent && ShadowTree::canTouch(parent)) shadow_->setParent(id, parent);
  if (cached) {
    cache.markFields(id, item->property ? item->property->keys(false) : entity::ProKeyBitSet());
  } else {
    markInserted(cache, node);
  }
}

void NodeTreeEditor::processReplace(const entity::NodeIdPtr& id, const PatchItemPtr& item,
                                    DirtyCache& cache) {
  NodePtr cached = tree_->nodeCache() ? tree_->nodeCache()->get(id) : nullptr;
  auto property = emptyProperty();
  if (item->property) property->merge(item->property, true);
  property->setGuid(id);
  NodePtr node = tree_->makeNode(property);
  if (cached) {
    cache.childrenOf(id, shadow_.get());
    if (NodePtr oldParent = shadow_->parentNodeOf(id))
      cache.childrenOf(oldParent->nodeId(), shadow_.get()).erase(id);
  }
  entity::NodeIdPtr parent = parentIdFor(node);
  if (parent) cache.childrenOf(parent, shadow_.get()).insert(id);
  if (cached && cached->ownProperty()) {
    inverse_->prepend(id, PatchItem::make(PatchItemKind::kUpdate, cached->ownProperty()->ownProperty()));
  } else {
    inverse_->prepend(id, PatchItem::make(PatchItemKind::kRemove, emptyProperty()));
  }
  forward_->add(id, item);
  staged_->add(id, item);
  bool placed = false;
  if (ShadowTree::canTouch(id) && item->property && item->property->has(kTypeField, true)) {
    bool known = cached || shadow_->getNodeImpl(id);
    placed = (known ? shadow_->replace(id, item->property, node)
                    : shadow_->insert(id, item->property, node)) != nullptr;
  }
  if (placed && parent && ShadowTree::canTouch(parent)) shadow_->setParent(id, parent);
  cache.markFields(id, item->property ? item->property->keys(false) : entity::ProKeyBitSet());
}

void NodeTreeEditor::processRemove(const entity::NodeIdPtr& id, const PatchItemPtr& item, DirtyCache& cache) {
  if (isInstanceChildId(id)) {
    cache.removed.try_emplace(id, nullptr);
    cache.updated.erase(id);
    cache.pendingFields.erase(id);
    return;
  }
  NodePtr node = lookupNode(id);
  if (!node) return;
  if (NodePtr parent = shadow_->parentNodeOf(id)) cache.childrenOf(parent->nodeId(), shadow_.get()).erase(id);
  markRemoved(cache, node);
  if (NodePtr page = shadow_->pageOf(id)) cache.removedPages[id] = page->nodeId();
  // The undo image is the node's live state, including this transaction's deltas.
  auto restore = emptyProperty();
  if (auto view = node->property()) restore->merge(view, true);
  if (NodePtr live = shadow_->getNodeImpl(id)) {
    if (auto view = live->property()) restore->merge(view, true);
  }
  inverse_->prepend(id, PatchItem::make(PatchItemKind::kInsert, restore));
  forward_->add(id, item);
  staged_->add(id, item);
  shadow_->tombstone(id);
}

// ---- commit ----

void NodeTreeEditor::runStage(Stage stage, const PatchPtr& patch, DirtyCache& cache) {
  std::shared_ptr<ITree> view = treeView();
  for (const TreeObserverPtr& observer : observers()) {
    PatchPtr extra = ((*observer).*stage)(view, patch, cache);
    if (!extra || extra->empty()) continue;
    if (stage == &TreeObserver::onTreeWillPatch) {
      patch->merge(*extra);
      continue;
    }
    // Which results refresh the derived values of instances depends on the stage.
    bool refresh = false;
    if (stage == &TreeObserver::onTreePatchStaged || stage == &TreeObserver::onTreePatchFinalize) {
      refresh = extra->type() == kPatchTypeEdit;
    } else if (stage == &TreeObserver::onTreePatchResolve) {
      refresh = extra->type() == kPatchTypeDerived;
    }
    processPatch(*extra, cache, refresh);
  }
}

void NodeTreeEditor::flushStaged() {
  if (hasPendingDisplayChange()) staged_->setType(kPatchTypeDisplay);
  runStage(&TreeObserver::onTreePatchStaged, staged_, working_);
  runStage(&TreeObserver::onTreePatchResolve, staged_, working_);
  runStage(&TreeObserver::onTreePatchDirty, staged_, working_);
  runStage(&TreeObserver::onTreePatchFinalize, staged_, working_);
  staged_->setType(kPatchTypeEdit);
  staged_->changes().clear();
  committed_.merge(working_);
}

void NodeTreeEditor::promotePendingFields(DirtyCache& cache) {
  for (auto& [id, fields] : cache.pendingFields) {
    if (cache.removed.count(id) || !shadow_->getNodeImpl(id)) continue;
    auto [it, inserted] = cache.updated.try_emplace(id);
    it->second.fields |= fields;
  }
  cache.pendingFields.clear();
}

void NodeTreeEditor::notifyTree() {
  promotePendingFields(committed_);
  TreeSink::NodeMap inserted;
  TreeSink::NodeMap changedParents;
  for (const auto& [id, item] : forward_->changes()) {
    if (item && item->kind == PatchItemKind::kInsert) {
      if (NodePtr node = tree_->getNodeImpl(id)) inserted[id] = node;
    }
  }
  for (const auto& [parent, children] : committed_.childrenByParent) {
    changedParents[parent] = parent ? tree_->getNodeImpl(parent) : nullptr;
  }
  std::vector<TreeObserverPtr> list = observers();
  sink_->onNotify(inserted, committed_.updated, committed_.removed, changedParents, forward_->type(), list);
  NotifyScope scope;
  std::shared_ptr<ITree> tree = tree_->sharedSelf();
  for (const TreeObserverPtr& observer : list) observer->onTreeNotify(tree, forward_, committed_);
}

void NodeTreeEditor::endTransaction() {
  staged_ = Patch::make(kPatchTypeEdit);
  inverse_ = Patch::make(kPatchTypeHistory);
  forward_ = Patch::make(kPatchTypeHistory);
  direct_->setType(kPatchTypeEdit);
  direct_->changes().clear();
  registered_.clear();
  working_.clear();
  committed_.clear();
  shadow_->clear();
}

void NodeTreeEditor::reset() {
  endTransaction();
}

void NodeTreeEditor::commitDisplayOnly() {
  promotePendingFields(committed_);
  DisplayOverrideMap::Values values;
  for (const auto& [id, detail] : committed_.updated) {
    NodePtr node = shadow_->getNodeImpl(id);
    auto view = node ? node->property() : nullptr;
    if (!view) continue;
    auto shown = emptyProperty();
    detail.fields.forEach([&](uint32_t field) {
      if (field == kParentIndexField || field == kComponentDataField || field == kDerivedSymbolDataField)
        return;
      uint32_t word = 0;
      if (view->getInto(field, word)) shown->set(field, word);
    });
    if (shown->keys(false).empty()) continue;
    shown->setGuid(id);
    values[id] = shown;
  }
  endTransaction();
  for (const TreeObserverPtr& observer : observers()) observer->onDisplayOnlyCommit();
  if (displayOverrides_) displayOverrides_->replaceAll(values);
}

bool NodeTreeEditor::mergeable(const std::shared_ptr<Commander>& commander, const CommitCommand& next) {
  if (!commander || commander->mergeBlocking() != 0) return false;
  std::erase_if(mergeRecords_, [](const MergeRecord& r) { return r.commander.expired(); });
  for (const MergeRecord& record : mergeRecords_) {
    if (record.commander.lock() != commander) continue;
    auto last = std::dynamic_pointer_cast<CommitCommand>(record.command);
    if (!last) return false;
    if (commander->lastUndoCommand() != record.latest) return false;
    if (std::chrono::steady_clock::now() >= record.time + kMergeWindow) return false;
    if (commander->stateValue() != record.state) return false;
    return last->matchesPendingShape(next);
  }
  return false;
}

void NodeTreeEditor::rememberMerge(const std::shared_ptr<Commander>& commander, const CommandPtr& command) {
  std::erase_if(mergeRecords_, [](const MergeRecord& r) { return r.commander.expired(); });
  for (MergeRecord& record : mergeRecords_) {
    if (record.commander.lock() == commander) {
      record.command = command;
      record.time = std::chrono::steady_clock::now();
      record.state = commander->stateValue();
      record.latest = commander->lastUndoCommand();
      return;
    }
  }
  mergeRecords_.push_back(MergeRecord{commander, command, std::chrono::steady_clock::now(),
                                      commander->stateValue(), commander->lastUndoCommand()});
}

void NodeTreeEditor::commit(const std::shared_ptr<Commander>& commander, uint8_t kind) {
  tree_->ownerThread().check("NodeTreeEditor::commit");
  flushStaged();
  runStage(&TreeObserver::onTreeWillCommit, forward_, committed_);
  committed_.merge(working_);
  if (hasPendingDisplayChange()) {
    commitDisplayOnly();
    return;
  }
  if (shadow_->hasRecords()) {
    TreeWriteLock lock;
    sink_->absorbShadowTree(*shadow_);
  }
  notifyTree();
  inverse_->dropInstanceChildEntries();
  forward_->dropInstanceChildEntries();
  if (forward_->empty()) {
    shadow_->clear();
    return;
  }
  PatchPtr reverse = inverse_;
  PatchPtr forward = forward_;
  endTransaction();
  if (commander) {
    std::string tag;
    uint8_t effective = kind;
    if ((kind == 0 || kind == 1) && !current_commit_tag().empty()) {
      tag = current_commit_tag();
      effective = 4;
    } else if (kind == 4) {
      tag = current_commit_tag();
    }
    auto command = std::make_shared<CommitCommand>(weak_from_this(), reverse, forward);
    bool canMerge = mergeable(commander, *command);
    int dispatch = (effective != 0 || kind == 3) ? effective : (canMerge ? 1 : 0);
    if (dispatch == 2) {
      commander->record(command, false, kTreeSource);
    } else if (kind == 3) {
      commander->record(command, true, kTreeSource);
    } else if (dispatch == 4) {
      commander->recordTagged(tag, command, kTreeSource);
      rememberMerge(commander, command);
    } else if (dispatch == 1 || canMerge) {
      commander->recordIntoLast(command, kTreeSource);
      rememberMerge(commander, command);
    } else {
      commander->record(command, true, kTreeSource);
      rememberMerge(commander, command);
    }
  }
  tree_->evictIfEnabled();
}

std::pair<PatchPtr, PatchPtr> NodeTreeEditor::applyPatch(const Patch& patch) {
  Patch copy(kPatchTypeUndoRedo);
  copy.merge(patch);
  copy.setType(kPatchTypeUndoRedo);
  processPatch(copy, working_, false);
  PatchPtr reverse = inverse_;
  PatchPtr forward = forward_;
  commit(nullptr, 3);
  return {reverse, forward};
}

// ---- observers and state ----

bool NodeTreeEditor::hasChanges() const {
  return !direct_->empty() || !staged_->empty() || !forward_->empty() || !working_.empty() ||
         !committed_.empty() || shadow_->hasRecords() || !registered_.empty();
}

void NodeTreeEditor::addObserver(const TreeObserverPtr& observer) {
  if (!observer) return;
  std::unique_lock lock(observersLock_);
  auto at = std::upper_bound(observers_.begin(), observers_.end(), observer->priority(),
                             [](uint8_t p, const TreeObserverPtr& o) { return p < o->priority(); });
  observers_.insert(at, observer);
}

std::vector<TreeObserverPtr> NodeTreeEditor::observers() const {
  std::shared_lock lock(observersLock_);
  return observers_;
}

// ---- the commit's command ----

void CommitCommand::apply(ChangeSetPtr& changes) {
  if (applied_) {
    if (auto editor = editor_.lock()) editor->applyPatch(*forward_);
  }
  applied_ = true;
  changes = describe(*forward_);
}

void CommitCommand::revert(ChangeSetPtr& changes) {
  if (auto editor = editor_.lock()) editor->applyPatch(*reverse_);
  changes = describe(*reverse_);
}

ChangeSetPtr CommitCommand::describe(const Patch& patch) {
  auto changes = std::make_shared<ChangeSet>();
  changes->origin = kCommandSource;
  changes->changeCount = patch.size();
  std::vector<ChangeItem> updated;
  std::vector<ChangeItem> removed;
  for (const auto& [id, item] : patch.changes()) {
    if (!id || !item) continue;
    ChangeItem record;
    record.guid = id->guid();
    switch (item->kind) {
      case PatchItemKind::kInsert:
        record.kind = kChangeCreated;
        record.property = item->property;
        changes->items.push_back(std::move(record));
        break;
      case PatchItemKind::kUpdate:
        record.kind = kChangeUpdated;
        record.property = item->property;
        updated.push_back(std::move(record));
        break;
      case PatchItemKind::kRemove:
        record.kind = kChangeRemoved;
        removed.push_back(std::move(record));
        break;
      case PatchItemKind::kNone:
        break;
    }
  }
  for (ChangeItem& record : updated) changes->items.push_back(std::move(record));
  for (ChangeItem& record : removed) changes->items.push_back(std::move(record));
  return changes;
}

bool CommitCommand::coalesceEdit(const entity::NodeIdPtr& id, const entity::PropertyReaderPtr& source) {
  if (!forward_ || !id || !source) return false;
  auto it = forward_->changes().find(id);
  if (it == forward_->changes().end() || !it->second) return false;
  PatchItem& entry = *it->second;
  if (entry.kind != PatchItemKind::kUpdate || !entry.property) return false;
  entity::ProKeyBitSet fields = source->keys(false);
  if (fields.empty()) return false;
  entity::ProKeyBitSet recorded = entry.property->keys(false);
  bool covered = true;
  fields.forEach([&](uint32_t field) {
    if (!recorded.test(field)) covered = false;
    return covered;
  });
  if (!covered) return false;
  entry.makeUnique();
  fields.forEach([&](uint32_t field) {
    uint32_t word = 0;
    if (source->getOwn(field, word)) entry.property->set(field, word);
  });
  return true;
}

bool CommitCommand::matchesPendingShape(const CommitCommand& next) const {
  // The recorded forward patch was reset to the editor's pending type when it was handed on.
  Patch lastForward(kPatchTypeEdit);
  lastForward.changes() = forward_->changes();
  Patch nextForward(kPatchTypeEdit);
  nextForward.changes() = next.forward_->changes();
  return reverse_->sameFields(*next.reverse_, kPatchTypeHistory) &&
         lastForward.sameFields(nextForward, kPatchTypeEdit);
}

}  // namespace dataproc
