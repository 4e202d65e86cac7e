#include "bridge/src/services/bridge_adapter.h"

namespace bridge {

BridgeAdapter& BridgeAdapter::instance() {
  static BridgeAdapter adapter;
  return adapter;
}

void BridgeAdapter::setModules(Modules modules) {
  std::lock_guard lock(mutex_);
  modules_ = std::move(modules);
}

#define TOVRA_ADAPTER_GETTER(Type, name)              \
  std::shared_ptr<Type> BridgeAdapter::name() const { \
    std::lock_guard lock(mutex_);                     \
    return modules_.name;                             \
  }
TOVRA_ADAPTER_GETTER(dataproc::NodeTree, tree)
TOVRA_ADAPTER_GETTER(dataproc::Commander, commander)
TOVRA_ADAPTER_GETTER(dataproc::GUIDGenerator, guidGenerator)
TOVRA_ADAPTER_GETTER(ui::PageHolder, currentPageSlot)
TOVRA_ADAPTER_GETTER(selection::PageSelectionStore, selectionCollection)
TOVRA_ADAPTER_GETTER(ui::PageKeyedMap, pageKeyedMap)
TOVRA_ADAPTER_GETTER(ui::ViewportSource, viewport)
TOVRA_ADAPTER_GETTER(PagingServices, paging)
#undef TOVRA_ADAPTER_GETTER

}  // namespace bridge
