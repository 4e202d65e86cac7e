#include "entity/src/nodes/instance_node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "entity/src/instance/instance_sub_node_store.h"
#include "entity/src/instance/override_key.h"
#include "entity/src/nodes/node_reads.h"
#include "entity/src/property/schema_values.h"
#include "entity/src/utils/locking_required.h"

namespace entity {
namespace {
constexpr uint32_t kComponentDataField = 86;
constexpr uint32_t kDerivedSymbolDataField = 126;

std::atomic<InstanceNodeState::Resolution> gResolution{nullptr};

}  // namespace

void InstanceNodeState::setResolution(Resolution resolution) {
  gResolution.store(resolution, std::memory_order_release);
}

bool InstanceNodeState::hasResolution() {
  return gResolution.load(std::memory_order_acquire) != nullptr;
}

void InstanceNodeState::refresh() {
  if (resolvedIndex_ >= 0) return;
  if (Resolution resolution = gResolution.load(std::memory_order_acquire)) resolution(*this);
  if (resolvedIndex_ < 0) resolvedIndex_ = 0;
}

PropertyReaderPtr InstanceNodeState::reader() {
  if (dataproc::lockingRequired()) {
    std::unique_lock hold(lock_);
    refresh();
    return reader_;
  }
  refresh();
  return reader_;
}

PropertyReaderPtr InstanceNodeState::secondaryReader() {
  if (dataproc::lockingRequired()) {
    std::unique_lock hold(lock_);
    refresh();
    return secondary_;
  }
  refresh();
  return secondary_;
}

PropertyReaderPtr InstanceNodeState::readerNoRefresh() const {
  if (dataproc::lockingRequired()) {
    std::shared_lock hold(lock_);
    return reader_;
  }
  return reader_;
}

PropertyReaderPtr InstanceNodeState::secondaryReaderNoRefresh() const {
  if (dataproc::lockingRequired()) {
    std::shared_lock hold(lock_);
    return secondary_;
  }
  return secondary_;
}

void InstanceNodeState::setReaders(PropertyReaderPtr reader, PropertyReaderPtr secondary) {
  reader_ = std::move(reader);
  secondary_ = std::move(secondary);
}

void InstanceNodeState::invalidateResolved() {
  if (dataproc::lockingRequired()) {
    std::unique_lock hold(lock_);
    resolvedIndex_ = -1;
    return;
  }
  resolvedIndex_ = -1;
}

int32_t InstanceNodeState::resolvedIndex() const {
  return resolvedIndex_;
}

void InstanceNodeState::setResolvedIndex(int32_t index) {
  resolvedIndex_ = index;
}

InstanceNode::InstanceNode(std::shared_ptr<SharedProperty> property)
    : SceneNodeOf<16>(std::move(property)), state_(this) {
  state_.subNodeStore = std::make_shared<InstanceSubNodeStore>(this);
}

InstanceNode::~InstanceNode() = default;

PropertyReaderPtr InstanceNode::reader() const {
  if (isNestedCopy()) return BaseNodeMixin::reader();
  if (InstanceNodeState::hasResolution()) return state_.reader();
  return overrideKeeper();
}

PropertyReaderPtr InstanceNode::readerNoRefresh() const {
  if (isNestedCopy()) return BaseNodeMixin::reader();
  if (InstanceNodeState::hasResolution()) return state_.readerNoRefresh();
  return subNodeStore() ? subNodeStore()->findTopKeeper() : nullptr;
}

PropertyReaderPtr InstanceNode::secondaryReader() const {
  if (isNestedCopy()) return BaseNodeMixin::secondaryReader();
  if (InstanceNodeState::hasResolution()) return state_.secondaryReader();
  return derivedProperty();
}

PropertyReaderPtr InstanceNode::secondaryReaderNoRefresh() const {
  if (isNestedCopy()) return BaseNodeMixin::secondaryReader();
  if (InstanceNodeState::hasResolution()) return state_.secondaryReaderNoRefresh();
  return subNodeStore() ? subNodeStore()->findTopDerived() : nullptr;
}

PropertyReaderPtr InstanceNode::builtinDefaults() const {
  return instanceTypeDefaults();
}

std::shared_ptr<PropertyChainKeeper> InstanceNode::overrideKeeper() const {
  if (isNestedCopy() || !subNodeStore()) return BaseNodeMixin::overrideKeeper();
  refreshOverrideKeyId();
  return subNodeStore()->topKeeper();
}

std::shared_ptr<SharedProperty> InstanceNode::derivedProperty() const {
  if (isNestedCopy() || !subNodeStore()) return BaseNodeMixin::derivedProperty();
  refreshOverrideKeyId();
  return subNodeStore()->topDerived();
}

NodeIdPtr InstanceNode::inheritSourceId() const {
  if (isNestedCopy()) return BaseNodeMixin::inheritSourceId();
  std::shared_ptr<BaseNodeMixin> component = resolveMainComponent();
  return component ? component->nodeId() : nullptr;
}

std::shared_ptr<const Schema::ParentIndex> InstanceNode::parentIndex() const {
  constexpr uint32_t kParentIndexField = 3;
  uint32_t word;
  if (!isNestedCopy() && !propertyViewCache() && committedProperty() &&
      committedProperty()->getOwn(kParentIndexField, word)) {
    std::shared_ptr<EntityPools> pools = globalEntityPools();
    return pools ? resolve<Schema::ParentIndex>(*pools, kParentIndexField, word) : nullptr;
  }
  return BaseNodeMixin::parentIndex();
}

void InstanceNode::setInheritFrom(const std::shared_ptr<BaseNodeMixin>& source) {
  if (!isNestedCopy() && source && subNodeStore())
    subNodeStore()->setOverrideKeyId(resolveOverrideKeyId(source));
  BaseNodeMixin::setInheritFrom(source);
}

bool InstanceNode::removeNestedLockedFields(ProKeyBitSet& mask) const {
  bool untouched = true;
  auto reject = [&](uint32_t field) {
    if (!mask.test(field)) return;
    mask.remove(field);
    untouched = false;
  };
  reject(395);
  if (isNestedCopy()) reject(149);
  return untouched;
}

const ProKeyBitSet& InstanceNode::positionKeys() const {
  static const ProKeyBitSet kKeys = [](ProKeyBitSet keys) {
    keys.remove(5);
    return keys;
  }(BaseNodeMixin::positionKeys());
  return kKeys;
}

const ProKeyBitSet& InstanceNode::ownKeys() const {
  return isNestedCopy() ? BaseNodeMixin::ownKeys() : kInstanceKeys2();
}

const ProKeyBitSet& InstanceNode::linkKeys() const {
  return isNestedCopy() ? BaseNodeMixin::linkKeys() : kInstanceKeys3();
}

const ProKeyBitSet& InstanceNode::layoutKeys() const {
  return isNestedCopy() ? BaseNodeMixin::layoutKeys() : kInstanceKeys1();
}

void InstanceNode::refreshOverrideKeyId() const {
  if (isNestedCopy() || !subNodeStore()) return;
  // Reading the source's views may refresh other instances, and through instances that inherit
  // from each other (a damaged document) this one again: a refresh already running on this
  // thread is not started again.
  static thread_local std::vector<const InstanceNode*> running;
  if (std::find(running.begin(), running.end(), this) != running.end()) return;
  running.push_back(this);
  struct Pop {
    ~Pop() { running.pop_back(); }
  } pop;
  std::shared_ptr<NodeOwner> tree = owner();
  std::shared_ptr<BaseNodeMixin> source = tree && inheritFrom() ? tree->nodeById(inheritFrom()) : nullptr;
  NodeIdPtr key = resolveOverrideKeyId(source);
  if (!key) return;
  NodeIdPtr stored = subNodeStore()->overrideKeyId();
  if (!stored || stored->record() != key->record()) subNodeStore()->setOverrideKeyId(std::move(key));
}

NodeIdPtr InstanceNode::mainComponentKeyId() const {
  if (isNestedCopy()) return inheritSourceId();
  std::shared_ptr<NodeOwner> tree = owner();
  std::shared_ptr<BaseNodeMixin> source = tree && inheritFrom() ? tree->nodeById(inheritFrom()) : nullptr;
  if (!source) {
    std::shared_ptr<BaseNodeMixin> component = resolveMainComponent();
    return component ? component->nodeId() : nullptr;
  }
  return findOverrideKeyId(source);
}

NodeIdPtr InstanceNode::sourceNodeId() const {
  return committedProperty() ? committedProperty()->nodeId() : nullptr;
}

std::shared_ptr<Schema::GUID> InstanceNode::headGuid() const {
  NodeIdPtr id = sourceNodeId();
  if (!id || !id->record()) return nullptr;
  return std::make_shared<Schema::GUID>(id->guid());
}

std::shared_ptr<BaseNodeMixin> InstanceNode::mainComponent() const {
  return resolveMainComponent();
}

PropertyReaderPtr InstanceNode::propertyHolder() const {
  PropertyReaderPtr base = propertyViewCache() ? propertyViewCache() : PropertyReaderPtr(committedProperty());
  if (!derivedSource_) return base;
  // The installed source's instance data wins field by field over the node's own.
  auto holder = std::make_shared<SharedProperty>();
  for (uint32_t field : {kComponentDataField, kDerivedSymbolDataField}) {
    uint32_t word;
    if (derivedSource_->getInto(field, word) || (base && base->getInto(field, word)))
      holder->set(field, word);
  }
  return holder;
}

void InstanceNode::markDirty() {
  if (subNodeStore()) subNodeStore()->markDirty();
}

void InstanceNode::setDerivedSource(PropertyReaderPtr source, bool refresh) {
  derivedSource_ = std::move(source);
  if (!refresh) return;
  markDirty();
  invalidateResolved();
}

std::shared_ptr<SharedProperty> InstanceNode::derivedPropertyFor(const NodeIdPtr& nestedId) const {
  if (!nestedId || !nestedId->parent() || isNestedCopy() || !subNodeStore()) return nullptr;
  const NodeIdPtr& own = nodeId();
  if (!own || !sameGuid(own->guid(), nestedId->guid())) return nullptr;
  return subNodeStore()->derivedFor(makeNodeIdHandle(nestedId->parent()));
}

void InstanceNode::setScale(float scale) {
  // The node's own cell is written in place (views read it live); a factor set from elsewhere is
  // replaced by a new cell.
  if (scaleCell_ && scaleFactorPtr().get() == scaleCell_.get()) {
    *scaleCell_ = scale;
    return;
  }
  scaleCell_ = std::make_shared<float>(scale);
  setScaleFactor(scaleCell_);
}

bool InstanceNode::hasScale() const {
  const auto& scale = scaleFactorPtr();
  return scale && std::fabs(*scale - 1.0f) > 1e-6f;
}

}  // namespace entity
