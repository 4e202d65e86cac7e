#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dataproc/src/collab/collab.h"
#include "dataproc/src/commander.h"
#include "dataproc/src/display/display_override_map.h"
#include "dataproc/src/display/display_reader.h"
#include "dataproc/src/tree/builder/node_tree_builder.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/hierarchy_index.h"
#include "dataproc/src/tree/interaction_context.h"
#include "dataproc/src/tree/node_cache.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/src/utils/collab_util.h"
#include "entity/src/pools/entity_pools.h"
#include "foundation/src/context/context_trigger.h"

namespace dataproc {

// The outbound channel of the collaboration client: the list of listeners that take its encoded
// messages, empty until the bridge adds its own.
using SharedList = MessageSender;

// The undo history through which the module's commits run, with the context trigger of the
// module. The collaboration client listens to it for the local user's changes.
class Committers : public Commander {
 public:
  explicit Committers(std::shared_ptr<foundation::ContextTrigger> trigger)
      : contextTrigger(std::move(trigger)) {}
  std::shared_ptr<foundation::ContextTrigger> contextTrigger;
};

// Callbacks registered by key, and one stored callback.
struct CallbackRegistry {
  CallbackRegistry() { callbacks.max_load_factor(1.0f); }
  std::unordered_map<uint64_t, std::function<void()>> callbacks;
  std::function<void()> stored;
};

// Keeps a GUID generator on the collaboration session id.
class GuidSessionFollower : public CollabObserver {
 public:
  explicit GuidSessionFollower(std::shared_ptr<GUIDGenerator> guids) : guids_(std::move(guids)) {}
  void onSessionIdChanged(uint32_t sessionId) override {
    if (guids_) guids_->onSessionChanged(sessionId);
  }

 private:
  std::shared_ptr<GUIDGenerator> guids_;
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
  std::shared_ptr<Collab> collab() const { return collab_; }
  std::shared_ptr<CallbackRegistry> callbackRegistry() const { return callbackRegistry_; }
  std::shared_ptr<DisplayReader> displayReader() const { return displayReader_; }
  std::shared_ptr<DisplayOverrideMap> readerClient() const { return readerClient_; }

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
  std::shared_ptr<Collab> collab_;
  std::shared_ptr<CallbackRegistry> callbackRegistry_;
  std::shared_ptr<DisplayReader> displayReader_;
  std::shared_ptr<DisplayReader> secondDisplayReader_;
  std::shared_ptr<DisplayOverrideMap> readerClient_;
};

}  // namespace dataproc
