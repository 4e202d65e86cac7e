#include "dataproc/src/data_proc.h"

#include "dataproc/src/tree/editor.h"
#include "dataproc/src/tree/property_scaling.h"
#include "entity/src/nodes/base_node.h"
#include "entity/src/nodes/property_view.h"

namespace dataproc {

void DataProc::assemble() {
  if (!contextTrigger_) contextTrigger_ = std::make_shared<foundation::ContextTrigger>();
  tree_ = NodeTree::create();
  tree_->setNodeFactory([](const std::shared_ptr<entity::SharedProperty>& property) {
    return entity::make_scene_node(property);
  });
  NodeTreeEditor::attachTo(*tree_);
  nodeCache_ = std::make_shared<NodeCache>();
  treeSideTables_ = std::make_shared<TreeTopology>();
  guidGenerator_ = std::make_shared<GUIDGenerator>();
  // The builder installs the node cache and the side tables into the tree.
  builder_ = std::make_shared<NodeTreeBuilder>(tree_, nodeCache_, treeSideTables_, guidGenerator_);
  committers_ = std::make_shared<Committers>();
  committers_->contextTrigger = contextTrigger_;
  sharedList_ = std::make_shared<SharedList>();
  interactionContext_ = std::make_shared<InteractionContext>(tree_, nodeCache_);
  // The first module of the process makes and publishes the pools; later ones share them.
  entityPools_ = entity::obtainGlobalEntityPools();
  // Scaled views of instances read scaled words through the per-thread memo.
  set_pooled_value_scaler(&entity::scalePropertyWord);
  contextTrigger_->addObserver(builder_);
  contextTrigger_->addObserver(interactionContext_);
  callbackRegistry_ = std::make_shared<CallbackRegistry>();
}

}  // namespace dataproc
