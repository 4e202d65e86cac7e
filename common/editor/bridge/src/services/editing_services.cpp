#include "bridge/src/services/editing_services.h"

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "dataproc/src/data_proc.h"
#include "dataproc/src/tree/editor.h"

namespace bridge {

EditingServices& EditingServices::instance() {
  static EditingServices services;
  return services;
}

void EditingServices::setModules(Modules modules) {
  std::lock_guard lock(mutex_);
  modules_ = std::move(modules);
}

std::shared_ptr<selection::PageSelectionStore> EditingServices::selections() const {
  std::lock_guard lock(mutex_);
  return modules_.selections;
}

std::shared_ptr<ui::ViewportSource> EditingServices::viewport() const {
  std::lock_guard lock(mutex_);
  return modules_.viewport;
}

std::shared_ptr<PagingServices> EditingServices::paging() const {
  std::lock_guard lock(mutex_);
  return modules_.paging;
}

void commitEdits(uint8_t kind) {
  std::shared_ptr<BridgeAdapter> adapter = BridgeAdapter::instance();
  std::shared_ptr<dataproc::NodeTree> tree = adapter->nodeTree();
  if (tree && tree->editorShared()) tree->editorShared()->commit(adapter->commander(), kind);
}

}  // namespace bridge
