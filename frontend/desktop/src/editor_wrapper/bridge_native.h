#pragma once
// The native entry points through which the renderer's V8 handlers reach the bridge: buffer
// operations of the adapter's buffer table and the callbacks of its event and utility registries.
// Each takes the process-wide adapter for the length of the call; any thread.

#include <cstdint>

#include "bridge/include/bridge/base/event_registry.h"
#include "bridge/include/bridge/base/js_util_registry.h"

namespace tovra {

uint32_t allocApiBuffer(uint64_t size);
int32_t freeApiBuffer(uint32_t handle);
void* apiBufferData(uint32_t handle);
uint64_t apiBufferSize(uint32_t handle);

void setEventCallback(bridge::EventCallback callback);
void clearEventCallback();
int64_t nextEventCallbackId();

void setJsUtilCallback(bridge::JsUtilCallback callback);
void clearJsUtilCallbacks();
void invokeJsUtilCallback(uint32_t handle, uint64_t callbackId);
// The utility call of that id was not delivered to the page: its completion is dropped.
void cancelJsUtilCall(uint64_t callbackId);

}  // namespace tovra
