#pragma once

#include <memory>
#include <vector>

#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/page_selection.h"
#include "dataproc/src/tree/tree.h"

namespace dataproc {

// Change-set item kinds of the commands below.
inline constexpr int32_t kSelectionChangedItem = 100;
inline constexpr int32_t kCurrentPageChangedItem = 101;

// Switches the current page: the change list names the page, and the commander's listeners switch.
class SwitchPageCommand : public Command {
 public:
  SwitchPageCommand(std::shared_ptr<NodeTree> tree, entity::NodeIdPtr previous, entity::NodeIdPtr next)
      : tree_(std::move(tree)), previous_(std::move(previous)), next_(std::move(next)) {}
  void apply(ChangeSetPtr& changes) override;
  void revert(ChangeSetPtr& changes) override;

 private:
  std::shared_ptr<NodeTree> tree_;
  entity::NodeIdPtr previous_;
  entity::NodeIdPtr next_;
};

using PageChangeCommand = SwitchPageCommand;

// Several commands as one: applied first to last, reverted last to first.
using CompositeCommand = CommandGroup;

}  // namespace dataproc

namespace selection {

// Sets a page's selection: the redo set on apply, the undo set on revert.
class SelectionChangeCommand : public dataproc::Command {
 public:
  SelectionChangeCommand(std::shared_ptr<dataproc::NodeTree> tree, std::shared_ptr<PageSelectionStore> store,
                         entity::NodeIdSet undoIds, entity::NodeIdSet redoIds, entity::NodeIdPtr page)
      : tree_(std::move(tree)),
        store_(std::move(store)),
        redoIds_(std::move(redoIds)),
        undoIds_(std::move(undoIds)),
        page_(std::move(page)) {}
  void apply(dataproc::ChangeSetPtr& changes) override { changes = select(redoIds_, redoNodes_); }
  void revert(dataproc::ChangeSetPtr& changes) override { changes = select(undoIds_, undoNodes_); }
  // Hands over the already resolved nodes of both sides; once set, the selection is taken from
  // them (the change record still names the ids).
  void setNodes(dataproc::NodeList undoNodes, dataproc::NodeList redoNodes) {
    undoNodes_ = std::move(undoNodes);
    redoNodes_ = std::move(redoNodes);
    hasNodes_ = true;
  }

 private:
  dataproc::ChangeSetPtr select(const entity::NodeIdSet& ids, const dataproc::NodeList& nodes);

  std::shared_ptr<dataproc::NodeTree> tree_;
  std::shared_ptr<PageSelectionStore> store_;
  entity::NodeIdSet redoIds_;
  entity::NodeIdSet undoIds_;
  entity::NodeIdPtr page_;
  dataproc::NodeList undoNodes_;
  dataproc::NodeList redoNodes_;
  bool hasNodes_ = false;
};

}  // namespace selection
