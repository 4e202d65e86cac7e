#include "behavior/src/node_snapshot.h"

#include <mutex>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/utils/property.h"
#include "foundation/src/context/context_collection.h"
#include "selection/src/selection_collection.h"

namespace behavior {
namespace {

std::mutex& restorerMutex() {
  static std::mutex mutex;
  return mutex;
}
ComponentRestorer& restorerSlot() {
  static ComponentRestorer restorer;
  return restorer;
}

}  // namespace

std::shared_ptr<Schema::NodeChange> snapshot_node_property(
    const std::shared_ptr<entity::BaseNodeMixin>& node) {
  if (!node) return nullptr;
  auto change = std::make_shared<Schema::NodeChange>();
  if (auto property = node->ownProperty()) {
    for (const auto& pair : property->fields()) {
      if (pair.field != 1) change->set(pair.field, pair.value);
    }
  }
  if (const auto& id = node->nodeId()) change->set_guid(std::make_shared<const Schema::GUID>(id->guid()));
  return change;
}

void setComponentRestorer(ComponentRestorer restorer) {
  std::lock_guard<std::mutex> lock(restorerMutex());
  restorerSlot() = std::move(restorer);
}

void restoreComponent(const std::shared_ptr<dataproc::NodeTree>& tree,
                      const std::shared_ptr<dataproc::Commander>& commander,
                      const std::shared_ptr<foundation::ContextCollection>& contexts,
                      const std::shared_ptr<selection::SelectionCollection>& selections) {
  if (!tree || !contexts || !selections) return;
  auto page = contexts->currentPage();
  auto accessor = selections->nodeAccessorFor(page);
  if (!accessor) return;
  auto nodes = accessor->nodes();
  if (nodes.size() != 1) return;
  ComponentRestorer restorer;
  {
    std::lock_guard<std::mutex> lock(restorerMutex());
    restorer = restorerSlot();
  }
  if (!restorer) return;
  auto restored = restorer(tree, nodes.front());
  if (!restored) return;
  accessor->setNodes({restored});
  if (tree->editor()) tree->editor()->commit(commander, 0);
}

}  // namespace behavior
