#include "dataproc/src/tree/interaction_context.h"

#include <algorithm>

#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/tree_rw_lock.h"

namespace dataproc {

void InteractionContext::addListener(const std::shared_ptr<InteractionListener>& listener) {
  if (!listener) return;
  auto at = std::upper_bound(
      listeners_.begin(), listeners_.end(), listener->priority(),
      [](uint8_t p, const std::shared_ptr<InteractionListener>& l) { return p < l->priority(); });
  listeners_.insert(at, listener);
}

NodePtr InteractionContext::liveNode(const entity::NodeIdPtr& id) const {
  if (!tree_) return nullptr;
  NodeTreeEditor* editor = tree_->editor();
  if (editor && !in_committed_view()) return editor->shadowTree()->getNodeImpl(id);
  return tree_->getNodeImpl(id);
}

void InteractionContext::onReceive(const std::shared_ptr<const ChangeSet>& changes, int32_t) {
  if (!changes) return;
  for (const ChangeItem& item : changes->items) {
    if (item.kind < 100) continue;
    entity::NodeIdPtr id =
        entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(item.guid, nullptr));
    NodePtr node = cache_ ? cache_->get(id) : nullptr;
    auto firstOther = [&]() -> NodePtr { return item.ids.empty() ? nullptr : liveNode(*item.ids.begin()); };
    switch (item.kind) {
      case 100: {
        if (!node) break;
        NodeList nodes;
        for (const entity::NodeIdPtr& other : item.ids) {
          if (NodePtr live = liveNode(other)) nodes.push_back(std::move(live));
        }
        post_to_main([listeners = listeners_, tree = tree_, node, nodes = std::move(nodes)] {
          for (const auto& listener : listeners) listener->onNodesReceived(tree, node, nodes);
        });
        break;
      }
      case 101:
        if (node) {
          for (const auto& listener : listeners_) listener->onNodeReceived(tree_, node);
        }
        break;
      case 102:
        if (node) {
          NodePtr other = firstOther();
          for (const auto& listener : listeners_) listener->onNodePairReceived(tree_, node, other);
        }
        break;
      case 103:
        if (node) {
          NodePtr other = firstOther();
          for (const auto& listener : listeners_)
            listener->onNodePairDataReceived(tree_, node, other, item.payload);
        }
        break;
      case 104:
        for (const auto& listener : listeners_) listener->onPayloadReceived(item.payload);
        break;
      default:
        break;
    }
  }
}

}  // namespace dataproc
