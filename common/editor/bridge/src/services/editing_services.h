#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "dataproc/src/mutable/page_selection.h"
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

// The editing modules the node services use beside the adapter's: the pages' selections, the
// window's viewport and the paging services. Registered by the engine host; every
// getter hands out a shared copy (empty when not registered), fetched afresh on each call.
class EditingServices {
 public:
  static EditingServices& instance();

  struct Modules {
    std::shared_ptr<selection::PageSelectionStore> selections;
    std::shared_ptr<ui::ViewportSource> viewport;
    std::shared_ptr<PagingServices> paging;
  };
  void setModules(Modules modules);
  void clear() { setModules({}); }

  std::shared_ptr<selection::PageSelectionStore> selections() const;
  std::shared_ptr<ui::ViewportSource> viewport() const;
  std::shared_ptr<PagingServices> paging() const;

 private:
  mutable std::mutex mutex_;
  Modules modules_;
};

// Commits the open transaction of the adapter's tree into the adapter's history with the commit
// kind (0 a new or merged step, 1 into the last step).
void commitEdits(uint8_t kind);

}  // namespace bridge
