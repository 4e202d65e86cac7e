#pragma once

// Small node fixtures shared by the node tests: interned ids, property sets with a type and an
// id, and a tree of nodes by id with parents by id (parents may form a cycle).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "entity/src/nodes/base_node.h"

namespace entity::testing {

inline NodeIdPtr idOf(uint32_t session, uint32_t local, const NodeIdPtr& parent = nullptr) {
  return makeNodeIdHandle(
      NodeIdRegistry::instance().intern(makeGuid(session, local), parent ? parent->record() : nullptr));
}

inline std::shared_ptr<SharedProperty> props(
    uint32_t type, const NodeIdPtr& id, std::initializer_list<std::pair<uint32_t, uint32_t>> fields = {}) {
  auto p = std::make_shared<SharedProperty>();
  p->set(4, type);
  if (id) p->setGuid(id);
  for (auto [field, word] : fields) p->set(field, word);
  return p;
}

class TestTree : public NodeOwner {
 public:
  std::shared_ptr<BaseNodeMixin> add(std::shared_ptr<BaseNodeMixin> node,
                                     const std::shared_ptr<BaseNodeMixin>& parent = nullptr) {
    byId_[node->nodeId()] = node;
    if (parent) parents_[node->nodeId()] = parent->nodeId();
    return node;
  }
  void setParent(const std::shared_ptr<BaseNodeMixin>& node, const std::shared_ptr<BaseNodeMixin>& parent) {
    parents_[node->nodeId()] = parent->nodeId();
  }
  // Makes this tree the owner of every node it holds.
  void attach(const std::shared_ptr<TestTree>& self) {
    for (auto& [id, node] : byId_) node->setOwner(self);
  }
  std::shared_ptr<BaseNodeMixin> nodeById(const NodeIdPtr& id) const override {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }
  std::shared_ptr<BaseNodeMixin> parentOf(const BaseNodeMixin& node) const override {
    auto it = parents_.find(node.nodeId());
    return it == parents_.end() ? nullptr : nodeById(it->second);
  }
  std::shared_ptr<NodeValueResolver> readContext() const override { return context; }

  std::shared_ptr<NodeValueResolver> context;

 private:
  NodeIdMap<std::shared_ptr<BaseNodeMixin>> byId_;
  NodeIdMap<NodeIdPtr> parents_;
};

}  // namespace entity::testing
