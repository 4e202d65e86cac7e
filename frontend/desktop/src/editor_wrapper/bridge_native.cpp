#include "frontend/desktop/src/editor_wrapper/bridge_native.h"

#include "bridge/include/bridge/base/bridge_adapter.h"

namespace tovra {

uint32_t allocApiBuffer(uint64_t size) {
  auto table = bridge::BridgeAdapter::instance()->bufferTable();
  return table ? table->alloc(size) : bridge::ApiBufferTable::kInvalidHandle;
}

int32_t freeApiBuffer(uint32_t handle) {
  auto table = bridge::BridgeAdapter::instance()->bufferTable();
  if (!table) return -1;
  table->free(handle);
  return 0;
}

void* apiBufferData(uint32_t handle) {
  auto table = bridge::BridgeAdapter::instance()->bufferTable();
  return table ? table->get(handle) : nullptr;
}

uint64_t apiBufferSize(uint32_t handle) {
  auto table = bridge::BridgeAdapter::instance()->bufferTable();
  return table ? table->size(handle) : 0;
}

void setEventCallback(bridge::EventCallback callback) {
  if (auto registry = bridge::BridgeAdapter::instance()->eventRegistry()) registry->setCallback(callback);
}

void clearEventCallback() {
  if (auto registry = bridge::BridgeAdapter::instance()->eventRegistry()) registry->clearCallback();
}

int64_t nextEventCallbackId() {
  auto registry = bridge::BridgeAdapter::instance()->eventRegistry();
  return registry ? static_cast<int64_t>(registry->nextEventId()) : 0;
}

void setJsUtilCallback(bridge::JsUtilCallback callback) {
  if (auto registry = bridge::BridgeAdapter::instance()->jsUtilRegistry()) registry->setCallback(callback);
}

void clearJsUtilCallbacks() {
  if (auto registry = bridge::BridgeAdapter::instance()->jsUtilRegistry()) registry->clearCallbacks();
}

void invokeJsUtilCallback(uint32_t handle, uint64_t callbackId) {
  if (auto registry = bridge::BridgeAdapter::instance()->jsUtilRegistry())
    registry->callbackJsUtil(handle, callbackId);
}

void cancelJsUtilCall(uint64_t callbackId) {
  if (auto registry = bridge::BridgeAdapter::instance()->jsUtilRegistry()) registry->cancel(callbackId);
}

}  // namespace tovra
