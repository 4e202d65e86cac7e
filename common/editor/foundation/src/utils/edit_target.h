#pragma once

#include <cstdint>
#include <memory>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/utils/node_id.h"

namespace foundation {

// The editor's settings that the bridge reads.
struct EditorSettings {
  bool snapToPixel = true;
};
bool snap_to_pixel_enabled(const EditorSettings& settings);

// A reference to a node kept by id, read back through the tree.
struct NodeRef {
  explicit NodeRef(std::shared_ptr<void> owner = nullptr) : owner(std::move(owner)) {}
  std::shared_ptr<void> owner;
  entity::NodeIdPtr id;
};

// The object being edited in place (a vector network, a text), and its holder in the logic module.
struct EditTarget {
  dataproc::NodePtr node;
};
struct EditTargetHolder {
  std::shared_ptr<EditTarget> target;
};

// The command that starts editing a node in place; the editing tools act on it.
class NodeEditCommand : public dataproc::Command {
 public:
  static constexpr int32_t kOrigin = 17;
  NodeEditCommand(entity::NodeIdPtr page, entity::NodeIdPtr node)
      : page_(std::move(page)), node_(std::move(node)) {}
  void apply(dataproc::ChangeSetPtr&) override {}
  void revert(dataproc::ChangeSetPtr&) override {}
  const entity::NodeIdPtr& page() const { return page_; }
  const entity::NodeIdPtr& node() const { return node_; }

 private:
  entity::NodeIdPtr page_;
  entity::NodeIdPtr node_;
};

// Hands the node's edit command to the commander (command kind 17).
void submitEditCommand(const entity::NodeIdPtr& page, const std::shared_ptr<dataproc::Commander>& commander,
                       const entity::NodeIdPtr& node);
// Ends editing of the held target: its changes are committed and the holder is emptied.
void editTargetObject(const std::shared_ptr<dataproc::NodeTree>& tree,
                      const std::shared_ptr<dataproc::Commander>& commander,
                      const std::shared_ptr<EditTargetHolder>& holder, const dataproc::NodePtr& page);

}  // namespace foundation
