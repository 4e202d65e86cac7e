#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dataproc/src/tree/builder/node_tree_builder.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/hierarchy_index.h"
#include "dataproc/src/tree/interaction_context.h"
#include "dataproc/src/tree/node_cache.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/pools/entity_pools.h"
#include "foundation/src/context/context_trigger.h"

namespace dataproc {

// Objects shared between the modules that commit document changes.
using SharedList = std::vector<std::shared_ptr<void>>;

// The context trigger and the objects that commit through it.
struct Committers {
  std::shared_ptr<foundation::ContextTrigger> contextTrigger;
  std::vector<std::shared_ptr<void>> objects;
};

// Callbacks registered by key, and one stored callback.
struct CallbackRegistry {
  CallbackRegistry() { callbacks.max_load_factor(1.0f); }
  std::unordered_map<uint64_t, std::function<void()>> callbacks;
  std::function<void()> stored;
};

// The data-processing module: the document tree and everything that works on it directly. The
// engine makes one and hands it to the other modules, which take the members they need.
class DataProc {
 public:
  DataProc() { assemble(); }
  DataProc(const DataProc&) = delete;
  DataProc& operator=(const DataProc&) = delete;

  std::shared_ptr<NodeTreeBuilder> builder() const { return builder_; }
  std::shared_ptr<NodeTree> tree() const { return tree_; }
  std::shared_ptr<foundation::ContextTrigger> contextTrigger() const { return contextTrigger_; }
  std::shared_ptr<GUIDGenerator> guidGenerator() const { return guidGenerator_; }
  std::shared_ptr<Committers> committers() const { return committers_; }
  std::shared_ptr<SharedList> sharedList() const { return sharedList_; }
  std::shared_ptr<InteractionContext> interactionContext() const { return interactionContext_; }
  std::shared_ptr<CallbackRegistry> callbackRegistry() const { return callbackRegistry_; }

 private:
  void assemble();

  // Released in reverse order.
  std::shared_ptr<NodeTreeBuilder> builder_;
  std::shared_ptr<NodeTree> tree_;
  std::shared_ptr<foundation::ContextTrigger> contextTrigger_;
  std::shared_ptr<GUIDGenerator> guidGenerator_;
  std::shared_ptr<Committers> committers_;
  std::shared_ptr<SharedList> sharedList_;
  std::shared_ptr<TreeTopology> treeSideTables_;
  std::shared_ptr<NodeCache> nodeCache_;
  std::shared_ptr<InteractionContext> interactionContext_;
  std::shared_ptr<entity::EntityPools> entityPools_;
  std::shared_ptr<CallbackRegistry> callbackRegistry_;
};

}  // namespace dataproc
