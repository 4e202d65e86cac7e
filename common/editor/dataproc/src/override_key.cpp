#include "dataproc/src/override_key.h"

#include "entity/src/nodes/node_reads.h"
#include "entity/src/property/property_chain_keeper.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr uint32_t kOverrideKeyField = 163;

// The top-level id of the key's GUID; empty when the word does not resolve to one.
entity::NodeIdPtr keyId(uint32_t word) {
  std::shared_ptr<entity::EntityPools> pools = entity::globalEntityPools();
  auto guid = pools ? entity::resolve<Schema::GUID>(*pools, kOverrideKeyField, word) : nullptr;
  if (!guid) return nullptr;
  return entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*guid, nullptr));
}

entity::NodeIdPtr ownId(const entity::BaseNodeMixin& node) {
  return node.committedProperty() ? node.committedProperty()->nodeId() : nullptr;
}

}  // namespace

entity::NodeIdPtr get_override_key_id(const std::shared_ptr<entity::BaseNodeMixin>& node) {
  if (!node) return nullptr;
  uint32_t word;
  if (auto keeper = node->overrideKeeper(); keeper && keeper->getOwn(kOverrideKeyField, word)) {
    if (entity::NodeIdPtr id = keyId(word)) return id;
    return ownId(*node);
  }
  if (node->inheritFrom()) {
    entity::PropertyReaderPtr source = node->layoutViewCache();
    if (!source) source = node->committedProperty();
    if (source && source->getOwn(kOverrideKeyField, word)) {
      if (entity::NodeIdPtr id = keyId(word)) return id;
    }
    return ownId(*node);
  }
  entity::PropertyReaderPtr view = node->propertyView();
  if (view && view->has(kOverrideKeyField, true) && view->getInto(kOverrideKeyField, word)) {
    if (entity::NodeIdPtr id = keyId(word)) return id;
  }
  return ownId(*node);
}

}  // namespace dataproc
