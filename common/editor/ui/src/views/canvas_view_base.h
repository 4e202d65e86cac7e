#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "entity/src/utils/node_id.h"
#include "vexa/src/layers/display_list.h"

namespace ui {

// The base of canvas views: an id and the display lists the view renders. A view held by a shared
// pointer reaches itself through its own enable_shared_from_this.
class CanvasViewBase {
 public:
  explicit CanvasViewBase(int64_t id) : id_(id) {}
  virtual ~CanvasViewBase() { displayLists_.clear(); }
  CanvasViewBase(const CanvasViewBase&) = delete;
  CanvasViewBase& operator=(const CanvasViewBase&) = delete;

  int64_t id() const { return id_; }
  void setDisplayLists(std::vector<std::shared_ptr<vexa::DisplayList>> lists) {
    displayLists_ = std::move(lists);
  }
  const std::vector<std::shared_ptr<vexa::DisplayList>>& displayLists() const { return displayLists_; }

 private:
  int64_t id_;
  std::vector<std::shared_ptr<vexa::DisplayList>> displayLists_;
};

// The view state of a page: its centre and zoom.
struct PageViewState {
  float centerX = 0;
  float centerY = 0;
  float zoom = 1;
};

// View states by page, guarded by a mutex.
class PageKeyedMap {
 public:
  void set(const entity::NodeIdPtr& page, std::shared_ptr<const PageViewState> state) {
    std::lock_guard lock(mutex_);
    states_[page ? page->record() : nullptr] = std::move(state);
  }
  // The state stored for the page, or empty.
  std::shared_ptr<const PageViewState> find(const entity::NodeIdPtr& page) const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(page ? page->record() : nullptr);
    return it == states_.end() ? nullptr : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<const entity::NodeIdRecord*, std::shared_ptr<const PageViewState>> states_;
};

}  // namespace ui
