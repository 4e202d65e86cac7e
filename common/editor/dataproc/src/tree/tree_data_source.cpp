#include "dataproc/src/tree/tree_data_source.h"

#include <algorithm>

#include "entity/src/property/property_chain_keeper.h"

namespace dataproc {

void TreeDataSource::add(const FieldListenerPtr& listener) {
  if (!listener) return;
  std::lock_guard lock(mutex_);
  listeners_.push_back(listener);
  listener->fields().forEach([&](uint32_t field) { index_.emplace_back(field, listener); });
}

void TreeDataSource::remove(const FieldListenerPtr& listener) {
  std::lock_guard lock(mutex_);
  std::erase(listeners_, listener);
  std::erase_if(index_, [&](const auto& entry) { return entry.second == listener; });
}

bool TreeDataSource::empty() const {
  std::lock_guard lock(mutex_);
  return listeners_.empty();
}

std::vector<FieldListenerPtr> TreeDataSource::listenersFor(uint32_t field) const {
  std::lock_guard lock(mutex_);
  std::vector<FieldListenerPtr> out;
  for (const auto& [watched, listener] : index_) {
    if (watched == field) out.push_back(listener);
  }
  return out;
}

bool holdsOwnFieldValue(const entity::BaseNodeMixin& node, uint32_t field) {
  uint32_t word = 0;
  if (node.committedProperty() && node.committedProperty()->getOwn(field, word)) return true;
  if (auto keeper = node.overrideKeeper()) {
    if (keeper->has(field, false)) return true;
  }
  return false;
}

bool sourceHasField(const entity::BaseNodeMixin& node, uint32_t field) {
  std::shared_ptr<entity::BaseNodeMixin> source = node.inheritSource();
  auto view = source ? source->propertyView() : nullptr;
  return view && view->has(field, true);
}

const entity::ProKeyBitSet& ParameterConsumptionListener::fields() const {
  static const entity::ProKeyBitSet kFields{kField};
  return kFields;
}

bool ParameterConsumptionListener::hasValue(ITree*, const NodePtr& node, uint32_t field) const {
  if (field != kField || !node || !node->committedProperty()) return false;
  if (!holdsOwnFieldValue(*node, field)) return false;
  return sourceHasField(*node, field);
}

bool ParameterConsumptionListener::getValue(ITree* tree, const NodePtr& node, uint32_t field,
                                            uint32_t* out) const {
  if (!out || !hasValue(tree, node, field)) return false;
  return node->getInto(field, *out);
}

bool ParameterConsumptionListener::resolveValue(ITree*, const NodePtr&, uint32_t, uint32_t, uint32_t*) const {
  return false;
}

}  // namespace dataproc
