#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "bridge/include/bridge/base/api_buffer_table.h"

namespace bridge {

// The value passed with every event: editor events carry a BridgeLongLivedCallback, results of
// asynchronous API calls their handler's message.
enum class BridgeEvent : uint8_t {
  Editor = 0,
  AsyncResult = 1,
};

using EventCallback = void (*)(BridgeEvent kind, uint32_t handle);

// Delivers events to the page's registered callback on the engine's main thread. An event emitted
// before the callback was set, replaced or cleared is dropped when its delivery runs: its buffer
// is freed and its drop function called.
class EventRegistry {
 public:
  explicit EventRegistry(std::shared_ptr<ApiBufferTable> table);

  void setCallback(EventCallback callback);
  void clearCallback();
  uint64_t nextEventId();
  // Takes over the buffer `handle` names: the page owns it once delivered, else it is freed.
  void emitEvent(BridgeEvent kind, uint32_t handle, std::function<void()> onDropped = {});

  const std::shared_ptr<ApiBufferTable>& table() const { return table_; }

 private:
  struct State {
    std::mutex mutex;
    EventCallback callback = nullptr;
    std::atomic<uint64_t> generation{0};
  };

  std::shared_ptr<ApiBufferTable> table_;
  std::shared_ptr<State> state_;
  std::atomic<uint64_t> eventIdCounter_{0};
};

}  // namespace bridge
