#include "dataproc/src/tree/node_position.h"

#include "entity/src/pools/entity_pools.h"

namespace dataproc {

bool readNodePosition(const entity::SharedPropertyGetter& getter, NodePosition& out) {
  uint32_t word = 0;
  if (!getter.getInto(kParentIndexField, word)) return false;
  auto pools = entity::globalEntityPools();
  if (!pools) return false;
  auto pool = pools->typedPoolForField<Schema::ParentIndex>(kParentIndexField);
  const Schema::ParentIndex* value = pool ? pool->get(word) : nullptr;
  if (!value) return false;
  std::shared_ptr<Schema::GUID> guid = value->guid();
  out.parent =
      guid ? entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(*guid, nullptr)) : nullptr;
  out.key = entity::Decimal(value->position());
  return true;
}

entity::NodeIdPtr positionParentId(const entity::SharedPropertyGetter& getter) {
  NodePosition position;
  return readNodePosition(getter, position) ? position.parent : nullptr;
}

entity::NodeIdPtr positionParentId(const entity::BaseNodeMixin& node) {
  return node.parentId();
}

entity::Decimal positionKeyOf(const entity::SharedPropertyGetter& getter) {
  NodePosition position;
  return readNodePosition(getter, position) ? position.key : entity::Decimal();
}

entity::Decimal positionKeyOf(const entity::BaseNodeMixin& node) {
  return node.positionKey();
}

uint32_t internParentIndex(const Schema::GUID& parent, const std::string& position) {
  auto pools = entity::obtainGlobalEntityPools();
  auto value = std::make_shared<Schema::ParentIndex>();
  value->set_guid(std::make_shared<Schema::GUID>(parent));
  value->set_position(position);
  return pools->intern<Schema::ParentIndex>(kParentIndexField, value);
}

void setParentIndex(entity::SharedProperty& property, const Schema::GUID& parent,
                    const std::string& position) {
  property.set(kParentIndexField, internParentIndex(parent, position));
}

}  // namespace dataproc
