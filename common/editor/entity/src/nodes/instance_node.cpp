#include "entity/src/nodes/instance_node.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "entity/src/utils/locking_required.h"

namespace entity {
namespace {

std::atomic<InstanceNodeState::Resolution> gResolution{nullptr};

}  // namespace

void InstanceNodeState::setResolution(Resolution resolution) {
  gResolution.store(resolution, std::memory_order_release);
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
    : SceneNodeOf<16>(std::move(property)), state_(this) {}

InstanceNode::~InstanceNode() = default;

PropertyReaderPtr InstanceNode::reader() const {
  return isNestedCopy() ? BaseNodeMixin::reader() : state_.reader();
}

PropertyReaderPtr InstanceNode::readerNoRefresh() const {
  return isNestedCopy() ? BaseNodeMixin::reader() : state_.readerNoRefresh();
}

PropertyReaderPtr InstanceNode::secondaryReader() const {
  return isNestedCopy() ? BaseNodeMixin::secondaryReader() : state_.secondaryReader();
}

PropertyReaderPtr InstanceNode::secondaryReaderNoRefresh() const {
  return isNestedCopy() ? BaseNodeMixin::secondaryReader() : state_.secondaryReaderNoRefresh();
}

PropertyReaderPtr InstanceNode::builtinDefaults() const {
  static const std::shared_ptr<SharedProperty> kDefaults = [] {
    auto defaults = std::make_shared<SharedProperty>();
    defaults->set(4, 16);
    return defaults;
  }();
  return kDefaults;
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
  if (propertyViewCache()) return propertyViewCache();
  return committedProperty();
}

void InstanceNode::setScale(float scale) {
  setScaleFactor(std::make_shared<const float>(scale));
}

bool InstanceNode::hasScale() const {
  const auto& scale = scaleFactorPtr();
  return scale && std::fabs(*scale - 1.0f) > 1e-6f;
}

}  // namespace entity
