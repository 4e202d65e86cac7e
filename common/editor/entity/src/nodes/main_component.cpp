// The main component of a node: what an instance, or a sub-node of one, shows.
#include <unordered_set>

#include "entity/src/nodes/node_classes.h"
#include "entity/src/nodes/node_reads.h"
#include "schema_gen/schema.h"

namespace entity {

std::shared_ptr<BaseNodeMixin> SceneNode::resolveMainComponent() const {
  constexpr uint32_t kComponentDataField = 86;
  // Instance sub-nodes mirror a node of the component's expansion: follow their inherit sources
  // to the first node that is not nested, stopping at a repeat.
  std::shared_ptr<const BaseNodeMixin> current = shared_from_this();
  std::unordered_set<const BaseNodeMixin*> seen{current.get()};
  while (current->hasNestedId() && current->inheritFrom()) {
    std::shared_ptr<BaseNodeMixin> source = current->inheritSource();
    if (!source || !seen.insert(source.get()).second) break;
    current = source;
  }
  std::shared_ptr<NodeOwner> owner = current->owner();
  std::shared_ptr<EntityPools> pools = globalEntityPools();
  uint32_t word;
  if (!owner || !pools || !current->getInto(kComponentDataField, word)) return nullptr;
  auto data = resolve<Schema::ComponentData>(*pools, kComponentDataField, word);
  std::shared_ptr<Schema::GUID> componentId = data ? data->componentId() : nullptr;
  if (!componentId) return nullptr;
  return owner->nodeById(makeNodeIdHandle(NodeIdRegistry::instance().intern(*componentId, nullptr)));
}

}  // namespace entity
