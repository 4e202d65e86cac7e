#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "dataproc/src/commander.h"
#include "dataproc/src/mutable/page_selection.h"
#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/tree.h"
#include "foundation/src/trigger.h"
#include "ui/src/paging/page_state_manager.h"
#include "ui/src/views/root_window.h"

namespace bridge {

// The page observers told that a page's data is wanted (the argument is the page id).
struct PageObserver {
  virtual ~PageObserver() = default;
  virtual std::string name() const = 0;
  virtual void callback(const entity::NodeIdPtr& page) = 0;
};
using PageObserverList = foundation::ObserverList<PageObserver>;

// The paging services a node service uses.
struct PagingServices {
  std::shared_ptr<ui::PageStateManager> pageStates;
  std::shared_ptr<PageObserverList> observers;
  std::shared_ptr<ui::DeferredDeletionQueue> deferredDeletions;
};

// The engine modules the bridge services reach, registered by the engine host. Every getter
// hands out a shared copy (empty when not registered); services fetch them afresh on each call.
class BridgeAdapter {
 public:
  static BridgeAdapter& instance();

  struct Modules {
    std::shared_ptr<dataproc::NodeTree> tree;
    std::shared_ptr<dataproc::Commander> commander;
    std::shared_ptr<dataproc::GUIDGenerator> guidGenerator;
    std::shared_ptr<ui::PageHolder> currentPageSlot;
    std::shared_ptr<selection::PageSelectionStore> selectionCollection;
    std::shared_ptr<ui::PageKeyedMap> pageKeyedMap;
    std::shared_ptr<ui::ViewportSource> viewport;
    std::shared_ptr<PagingServices> paging;
  };
  void setModules(Modules modules);
  void clear() { setModules({}); }

  std::shared_ptr<dataproc::NodeTree> tree() const;
  std::shared_ptr<dataproc::Commander> commander() const;
  std::shared_ptr<dataproc::GUIDGenerator> guidGenerator() const;
  std::shared_ptr<ui::PageHolder> currentPageSlot() const;
  std::shared_ptr<selection::PageSelectionStore> selectionCollection() const;
  std::shared_ptr<ui::PageKeyedMap> pageKeyedMap() const;
  std::shared_ptr<ui::ViewportSource> viewport() const;
  std::shared_ptr<PagingServices> paging() const;

 private:
  mutable std::mutex mutex_;
  Modules modules_;
};

}  // namespace bridge
