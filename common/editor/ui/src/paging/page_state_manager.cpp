#include "ui/src/paging/page_state_manager.h"

#include "absl/log/log.h"
#include "entity/src/utils/node_id_convert.h"

namespace ui {

bool PageStateManager::isRegistered(const entity::NodeIdPtr& page) const {
  std::lock_guard lock(mutex_);
  return page && states_.contains(page);
}

void PageStateManager::registerPage(const entity::NodeIdPtr& page, PageState state, bool) {
  if (!page) return;
  std::lock_guard lock(mutex_);
  states_[page] = state;
}

PageState PageStateManager::state(const entity::NodeIdPtr& page) const {
  std::lock_guard lock(mutex_);
  auto it = page ? states_.find(page) : states_.end();
  return it == states_.end() ? PageState::Remote : it->second;
}

void PageStateManager::requestPageLoad(const entity::NodeIdPtr& page) {
  std::lock_guard lock(mutex_);
  requested_.push_back(page);
}

std::vector<entity::NodeIdPtr> PageStateManager::requestedLoads() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

bool DeferredDeletionQueue::tryDefer(const entity::NodeIdPtr& page, PageState state) {
  if (state == PageState::Loaded) return false;
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(page);
  }
  LOG(INFO) << "DeferredDeletionQueue::tryDefer: page " << dataproc::guids_to_string(*page)
            << " state=" << pageStateName(state) << ", pending for REPLY";
  return true;
}

std::vector<entity::NodeIdPtr> DeferredDeletionQueue::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

const char* pageStateName(PageState state) {
  switch (state) {
    case PageState::Remote:
      return "REMOTE";
    case PageState::Loading:
      return "LOADING";
    default:
      return "UNKNOWN";
  }
}

}  // namespace ui
