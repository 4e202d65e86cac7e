#include "bridge/include/bridge/base/event_registry.h"

#include "foundation/src/thread_pool.h"

namespace bridge {

EventRegistry::EventRegistry(std::shared_ptr<ApiBufferTable> table)
    : table_(std::move(table)), state_(std::make_shared<State>()) {}

void EventRegistry::setCallback(EventCallback callback) {
  std::lock_guard lock(state_->mutex);
  state_->callback = callback;
  state_->generation.fetch_add(1);
}

void EventRegistry::clearCallback() {
  std::lock_guard lock(state_->mutex);
  state_->callback = nullptr;
  state_->generation.fetch_add(1);
}

uint64_t EventRegistry::nextEventId() {
  return eventIdCounter_.fetch_add(1) + 1;
}

void EventRegistry::emitEvent(BridgeEvent kind, uint32_t handle, std::function<void()> onDropped) {
  const uint64_t generation = state_->generation.load();
  foundation::TaskFunction deliver = [state = state_, table = table_, generation, kind, handle,
                                      onDropped = std::move(onDropped)]() {
    EventCallback callback = nullptr;
    {
      std::lock_guard lock(state->mutex);
      if (generation == state->generation.load()) callback = state->callback;
    }
    if (callback) {
      callback(kind, handle);
      return;
    }
    if (table) table->free(handle);
    if (onDropped) onDropped();
  };
  if (foundation::TryPostToParkedMain(deliver)) return;
  foundation::TaskManager::submit(foundation::TaskChannel::MainThread, std::move(deliver), 0);
}

}  // namespace bridge
