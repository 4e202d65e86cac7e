#include "dataproc/src/mutable/commands.h"

namespace dataproc {
namespace {

ChangeSetPtr pageChange(const entity::NodeIdPtr& page) {
  auto changes = std::make_shared<ChangeSet>();
  changes->origin = kCommandSource;
  if (page) {
    ChangeItem item;
    item.kind = kCurrentPageChangedItem;
    item.guid = page->guid();
    changes->items.push_back(std::move(item));
  }
  return changes;
}

}  // namespace

void SwitchPageCommand::apply(ChangeSetPtr& changes) {
  changes = pageChange(next_);
}

void SwitchPageCommand::revert(ChangeSetPtr& changes) {
  changes = pageChange(previous_);
}

}  // namespace dataproc

namespace selection {

dataproc::ChangeSetPtr SelectionChangeCommand::select(const entity::NodeIdSet& ids,
                                                      const dataproc::NodeList& nodes) {
  if (store_) {
    if (hasNodes_) {
      entity::NodeIdSet selected;
      for (const dataproc::NodePtr& node : nodes) {
        if (node && node->nodeId()) selected.insert(node->nodeId());
      }
      store_->setSelection(page_, selected);
    } else {
      store_->setSelection(page_, ids);
    }
  }
  auto changes = std::make_shared<dataproc::ChangeSet>();
  changes->origin = dataproc::kCommandSource;
  dataproc::ChangeItem item;
  item.kind = dataproc::kSelectionChangedItem;
  if (page_) item.guid = page_->guid();
  item.ids = ids;
  changes->items.push_back(std::move(item));
  return changes;
}

}  // namespace selection
