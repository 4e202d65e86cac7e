// The node base's operations on its override keeper.
#include "entity/src/nodes/base_node.h"
#include "entity/src/property/property_chain_keeper.h"

namespace entity {
namespace {

void removeExcludedFields(SharedProperty& set) {
  BaseNodeMixin::overrideExcludedKeys().forEach([&](uint32_t field) {
    if (set.has(field, false)) set.erase(field);
  });
}

}  // namespace

void BaseNodeMixin::setOverrideKeeper(std::shared_ptr<PropertyChainKeeper> keeper) {
  overrideKeeper_ = std::move(keeper);
  keeperReader_ = overrideKeeper_;
  if (overrideKeeper_ && hasNestedId()) {
    for (const std::shared_ptr<SharedProperty>& level : overrideKeeper_->levels()) {
      if (level) removeExcludedFields(*level);
    }
  }
  onLinksChanged();
}

void BaseNodeMixin::clearOverrideLevels() {
  if (!overrideKeeper_) return;
  overrideKeeper_->dropLevelsFrom(1);
  if (const std::shared_ptr<SharedProperty>& base = overrideKeeper_->baseLevel()) base->clear();
}

void BaseNodeMixin::editOwnOverrides(const std::function<void(SharedProperty&)>& fn) {
  if (!overrideKeeper_) return;
  std::shared_ptr<SharedProperty>& base = overrideKeeper_->baseLevel();
  if (!base) base = std::make_shared<SharedProperty>();
  fn(*base);
  if (hasNestedId()) removeExcludedFields(*base);
}

}  // namespace entity
