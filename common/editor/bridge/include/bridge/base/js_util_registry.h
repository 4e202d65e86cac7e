#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "bridge/include/bridge/base/api_buffer_table.h"

namespace bridge {

// The page's utility entry: utility name, request buffer handle, callback id.
using JsUtilCallback = int (*)(const std::string& name, uint32_t handle, uint64_t callbackId);
// Receives the handle of the page's answer and owns that buffer.
using JsUtilCompletion = std::function<void(uint32_t handle)>;

// Calls of the page's named utility functions. A call sends a request buffer to the page from the
// main thread; the page's answer comes back through callbackJsUtil under the call's id and runs
// the stored completion once. Request buffers that cannot be sent and answers that nothing awaits
// are freed here.
class JsUtilRegistry {
 public:
  explicit JsUtilRegistry(std::shared_ptr<ApiBufferTable> table = nullptr);

  void setCallback(JsUtilCallback callback);
  void clearCallbacks();
  bool hasCallback() const { return callback_.load() != nullptr; }
  static uint64_t nextCallbackId();
  void registerCompletion(uint64_t id, JsUtilCompletion completion);
  void callbackJsUtil(uint32_t handle, uint64_t id);
  // Forgets the completion of a call the page will never answer (its request was not delivered).
  void cancel(uint64_t id);

  void saveOfflineData(uint32_t handle, JsUtilCompletion completion);
  void applyOfflineDatas(uint32_t handle, JsUtilCompletion completion);
  void wordTokenizer(uint32_t handle, JsUtilCompletion completion);
  void reportMetrics(uint32_t handle, JsUtilCompletion completion);
  void completeApplyOfflineDatas(uint32_t handle, JsUtilCompletion completion);
  void notifyAiOperationFlowChanged(uint32_t handle, JsUtilCompletion completion);

  size_t pendingCount() const;

 private:
  void call(const char* name, uint32_t handle, JsUtilCompletion completion);
  void freeBuffer(uint32_t handle) const;

  std::shared_ptr<ApiBufferTable> table_;
  std::atomic<JsUtilCallback> callback_{nullptr};
  std::mutex slotsMutex_;
  std::set<std::atomic<JsUtilCallback>*> callbackSlots_;
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, JsUtilCompletion> pending_;
};

}  // namespace bridge
