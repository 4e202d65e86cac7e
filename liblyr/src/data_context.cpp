#include "liblyr/src/data_context.h"

#include <mutex>

namespace lyrx {

void DataContext::addSource(std::shared_ptr<DataContextSource> source) {
  if (!source) return;
  std::unique_lock hold(mutex_);
  fields_ |= source->fields();
  sources_.push_back(std::move(source));
}

bool DataContext::hasSources() const {
  std::shared_lock hold(mutex_);
  return !sources_.empty();
}

entity::ProKeyBitSet DataContext::fields() const {
  std::shared_lock hold(mutex_);
  return fields_;
}

std::vector<std::shared_ptr<DataContextSource>> DataContext::snapshot() const {
  std::shared_lock hold(mutex_);
  return sources_;
}

void DataContext::adjustFieldValue(const entity::NodeIdPtr& id, uint32_t field, uint32_t* value) {
  if (!value || !hasSources()) return;
  std::shared_ptr<entity::NodeOwner> tree = tree_.lock();
  std::shared_ptr<entity::BaseNodeMixin> node = tree && id ? tree->nodeById(id) : nullptr;
  if (!node) return;
  for (const auto& source : snapshot()) {
    if (source->adjustFieldValue(*tree, node, field, value)) return;
  }
}

bool DataContext::resolveFieldValue(const entity::NodeIdPtr& id, uint32_t field, uint32_t index,
                                    std::any* out) {
  if (!hasSources()) return false;
  std::shared_ptr<entity::NodeOwner> tree = tree_.lock();
  std::shared_ptr<entity::BaseNodeMixin> node = tree && id ? tree->nodeById(id) : nullptr;
  if (!node) return false;
  for (const auto& source : snapshot()) {
    if (source->resolveFieldValue(*tree, node, field, index, out)) return true;
  }
  return false;
}

}  // namespace lyrx
