#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dataproc/src/change_set.h"
#include "dataproc/src/tree/tree.h"
#include "foundation/src/context/context_trigger.h"

namespace dataproc {

// Receives the interaction items of a change set, resolved to nodes.
class InteractionListener {
 public:
  using TreePtr = std::shared_ptr<NodeTree>;
  using Payload = std::shared_ptr<const void>;

  virtual ~InteractionListener() = default;
  virtual uint8_t priority() const { return 0; }
  virtual void onNodeReceived(const TreePtr&, const NodePtr&) {}
  virtual void onNodesReceived(const TreePtr&, const NodePtr&, const NodeList&) {}
  virtual void onNodePairReceived(const TreePtr&, const NodePtr&, const NodePtr&) {}
  virtual void onNodePairDataReceived(const TreePtr&, const NodePtr&, const NodePtr&, const Payload&) {}
  virtual void onPayloadReceived(const Payload&) {}
};

// Forwards the interaction items (kinds 100 to 104) of the document channel to its listeners in
// ascending priority; kind 100 is delivered from a task posted to the main thread.
class InteractionContext : public ChangeSetReceiver, public foundation::ContextListener {
 public:
  InteractionContext(std::shared_ptr<NodeTree> tree, std::shared_ptr<NodeCache> cache)
      : tree_(std::move(tree)), cache_(std::move(cache)) {}

  void addListener(const std::shared_ptr<InteractionListener>& listener);
  void onReceive(const std::shared_ptr<const ChangeSet>& changes, int32_t patchType) override;

 private:
  // The live node of an id as the open transaction sees it.
  NodePtr liveNode(const entity::NodeIdPtr& id) const;

  std::shared_ptr<NodeTree> tree_;
  std::shared_ptr<NodeCache> cache_;
  std::vector<std::shared_ptr<InteractionListener>> listeners_;
};

}  // namespace dataproc
