#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "entity/src/utils/node_id.h"

namespace ui {

// Where a page's data is: 0 loaded locally, 1 remote, 2 loading.
enum class PageState : int32_t { Loaded = 0, Remote = 1, Loading = 2 };

// The load state of the document's pages. A page that was never registered counts as remote.
class PageStateManager {
 public:
  bool isRegistered(const entity::NodeIdPtr& page) const;
  void registerPage(const entity::NodeIdPtr& page, PageState state, bool internal);
  PageState state(const entity::NodeIdPtr& page) const;
  // Asks for the page's data; the pages asked for are kept in order.
  void requestPageLoad(const entity::NodeIdPtr& page);
  std::vector<entity::NodeIdPtr> requestedLoads() const;

 private:
  mutable std::mutex mutex_;
  entity::NodeIdMap<PageState> states_;
  std::vector<entity::NodeIdPtr> requested_;
};

// Page removals that wait for the page's data: a page whose data is not loaded locally is queued
// here instead of being removed now.
class DeferredDeletionQueue {
 public:
  // Queues the page and answers true when its state is not Loaded.
  bool tryDefer(const entity::NodeIdPtr& page, PageState state);
  std::vector<entity::NodeIdPtr> pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<entity::NodeIdPtr> pending_;
};

// "REMOTE", "LOADING", or "UNKNOWN" for other states.
const char* pageStateName(PageState state);

}  // namespace ui
