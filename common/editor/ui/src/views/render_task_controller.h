#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "entity/src/utils/node_id.h"
#include "render/src/view/view.h"

namespace ui {

// The process-wide controller of view updates: the nodes whose views it tracks (with a mode flag
// for the transform-only path) and the views queued for an update.
class RenderTaskController {
 public:
  static RenderTaskController& instance();

  bool isTracked(const entity::NodeIdPtr& id) const;
  // As isTracked, only while the mode is 1.
  bool isTrackedInMode(const entity::NodeIdPtr& id) const;
  void track(const entity::NodeIdPtr& id);
  void clearTracked();
  void setMode(int32_t mode);

  // Queues a weak reference to the view with the reason; work is pending afterwards.
  void queueView(const std::shared_ptr<render::View>& view, int32_t reason);
  std::vector<std::pair<std::weak_ptr<render::View>, int32_t>> takeQueued();
  bool hasPendingWork() const;

 private:
  mutable std::mutex mutex_;
  entity::NodeIdSet tracked_;
  int32_t mode_ = 0;
  std::vector<std::pair<std::weak_ptr<render::View>, int32_t>> queued_;
};

}  // namespace ui
