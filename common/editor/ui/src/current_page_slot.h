#pragma once

#include <memory>
#include <mutex>

#include "entity/src/nodes/base_node.h"

namespace ui {

// The page the editor shows. Read and written from any thread.
class CurrentPageSlot {
 public:
  std::shared_ptr<entity::BaseNodeMixin> get() const {
    std::lock_guard lock(mutex_);
    return page_;
  }
  void set(std::shared_ptr<entity::BaseNodeMixin> page) {
    std::lock_guard lock(mutex_);
    page_ = std::move(page);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<entity::BaseNodeMixin> page_;
};

}  // namespace ui
