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

void append(ChangeSetPtr& total, const ChangeSetPtr& part) {
  if (!part || part->items.empty()) return;
  total->items.insert(total->items.end(), part->items.begin(), part->items.end());
}

}  // namespace

void SwitchPageCommand::apply(ChangeSetPtr& changes) {
  changes = pageChange(next_);
}

void SwitchPageCommand::revert(ChangeSetPtr& changes) {
  changes = pageChange(previous_);
}

void CompositeCommand::apply(ChangeSetPtr& changes) {
  changes = std::make_shared<ChangeSet>();
  changes->origin = kCommandSource;
  for (const CommandPtr& command : commands_) {
    ChangeSetPtr part;
    command->apply(part);
    append(changes, part);
  }
}

void CompositeCommand::revert(ChangeSetPtr& changes) {
  changes = std::make_shared<ChangeSet>();
  changes->origin = kCommandSource;
  for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
    ChangeSetPtr part;
    (*it)->revert(part);
    append(changes, part);
  }
}

}  // namespace dataproc

namespace selection {

dataproc::ChangeSetPtr SelectionChangeCommand::select(const entity::NodeIdSet& ids) {
  if (store_) store_->setSelection(page_, ids);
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
