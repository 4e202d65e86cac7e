#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/tree.h"

namespace dataproc {

// What a duplication reads of its caller: the tree, the history that takes the commit, the page
// the user looks at (empty when none) and the source of fresh ids.
struct DuplicationContext {
  std::shared_ptr<NodeTree> tree;
  std::shared_ptr<Commander> commander;
  std::function<NodePtr()> currentPage;
  std::shared_ptr<GUIDGenerator> ids;
};

// Copies one node under a fresh id, then what lies under it.
class NodeCopier {
 public:
  virtual ~NodeCopier() = default;
  // A node of the source's type carrying a copy of its properties under a fresh id.
  virtual NodePtr copyNode(GUIDGenerator& ids, const NodePtr& source);
  // Copies the source's children, with everything they bring, under the copy.
  virtual void copyContent(const DuplicationContext& context, const std::shared_ptr<GUIDGenerator>& ids,
                           const NodePtr& source, const NodePtr& copy);

 protected:
  virtual std::shared_ptr<entity::SharedProperty> copyProperties(const NodePtr& source);
  virtual void assignFreshId(GUIDGenerator& ids, entity::SharedProperty& property);
};

// The copier of a node type: its own, else the default one.
const std::shared_ptr<NodeCopier>& node_copier_for(uint32_t type);

// Copies a node with its subtree onto the current page (a page beside itself under the document)
// at `position` or at the end, as one commit. Empty for no node, a table cell, the document, or
// no place to go.
NodePtr duplicate_node(const DuplicationContext& context, const NodePtr& node,
                       std::optional<int64_t> position = std::nullopt);

// Strips the library identity from the property set of a node being detached from its
// component, and marks it publishable.
void clear_library_identity(const std::shared_ptr<entity::SharedProperty>& property);

}  // namespace dataproc
