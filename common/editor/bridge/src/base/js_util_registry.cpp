#include "bridge/include/bridge/base/js_util_registry.h"

#include "foundation/src/thread_pool.h"

namespace bridge {

namespace {
std::atomic<uint64_t> gCallbackIdCounter{0};
}  // namespace

JsUtilRegistry::JsUtilRegistry(std::shared_ptr<ApiBufferTable> table) : table_(std::move(table)) {}

void JsUtilRegistry::setCallback(JsUtilCallback callback) {
  callback_.store(callback);
  std::lock_guard lock(slotsMutex_);
  callbackSlots_.insert(&callback_);
}

void JsUtilRegistry::clearCallbacks() {
  std::lock_guard lock(slotsMutex_);
  for (std::atomic<JsUtilCallback>* slot : callbackSlots_) slot->store(nullptr);
}

uint64_t JsUtilRegistry::nextCallbackId() {
  return gCallbackIdCounter.fetch_add(1) + 1;
}

void JsUtilRegistry::registerCompletion(uint64_t id, JsUtilCompletion completion) {
  if (!completion) return;
  std::lock_guard lock(mutex_);
  pending_.try_emplace(id, std::move(completion));
}

void JsUtilRegistry::freeBuffer(uint32_t handle) const {
  if (table_ && handle != ApiBufferTable::kInvalidHandle) table_->free(handle);
}

void JsUtilRegistry::callbackJsUtil(uint32_t handle, uint64_t id) {
  auto complete = [this, handle, id] {
    JsUtilCompletion completion;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(id);
      if (it != pending_.end()) {
        completion = std::move(it->second);
        pending_.erase(it);
      }
    }
    // An answer nothing awaits (answered before, never stored, or unknown) is released here.
    if (!completion) {
      freeBuffer(handle);
      return;
    }
    completion(handle);
  };
  if (foundation::IsMultiThreaded() &&
      foundation::CurrentThreadChannel() != foundation::ThreadChannel::MainQueue) {
    foundation::Enter(foundation::TaskChannel::MainQueue, complete, 0);
  } else {
    complete();
  }
}

void JsUtilRegistry::cancel(uint64_t id) {
  JsUtilCompletion dropped;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  dropped = std::move(it->second);
  pending_.erase(it);
}

void JsUtilRegistry::call(const char* name, uint32_t handle, JsUtilCompletion completion) {
  JsUtilCallback callback = callback_.load();
  if (!callback) {
    // Nothing can reach the page: the request buffer would otherwise stay in the table.
    freeBuffer(handle);
    return;
  }
  const uint64_t id = nextCallbackId();
  registerCompletion(id, std::move(completion));
  // A callback that reports the call undelivered has released the request; no answer will come.
  foundation::TaskManager::submit(
      foundation::TaskChannel::MainThread,
      [this, callback, name, handle, id] {
        if (callback(name, handle, id) != 0) cancel(id);
      },
      0);
}

void JsUtilRegistry::saveOfflineData(uint32_t handle, JsUtilCompletion completion) {
  call("saveOfflineData", handle, std::move(completion));
}
void JsUtilRegistry::applyOfflineDatas(uint32_t handle, JsUtilCompletion completion) {
  call("applyOfflineDatas", handle, std::move(completion));
}
void JsUtilRegistry::wordTokenizer(uint32_t handle, JsUtilCompletion completion) {
  call("wordTokenizer", handle, std::move(completion));
}
void JsUtilRegistry::reportMetrics(uint32_t handle, JsUtilCompletion completion) {
  call("reportMetrics", handle, std::move(completion));
}
void JsUtilRegistry::completeApplyOfflineDatas(uint32_t handle, JsUtilCompletion completion) {
  call("completeApplyOfflineDatas", handle, std::move(completion));
}
void JsUtilRegistry::notifyAiOperationFlowChanged(uint32_t handle, JsUtilCompletion completion) {
  call("notifyAiOperationFlowChanged", handle, std::move(completion));
}

size_t JsUtilRegistry::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace bridge
