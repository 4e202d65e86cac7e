#include "bridge/include/bridge/base/bridge_adapter.h"

#include <cstring>

#include "dataproc/src/data_proc.h"
#include "schema_gen/schema.h"

namespace bridge {

const std::array<int, 49> BridgeAdapter::kEngineObjectSlots = {
    11, 12, 13, 14, 15, 16, 17, 18, 19, 30, 20, 21, 22, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38,
    39, 40, 43, 41, 44, 45, 46, 52, 53, 54, 55, 56, 47, 48, 49, 50, 59, 60, 51, 58, 61, 23, 24, 25,
};

std::shared_ptr<BridgeAdapter> BridgeAdapter::instance() {
  // Released at exit; the adapter goes with the last copy.
  static const std::shared_ptr<BridgeAdapter> adapter = std::make_shared<BridgeAdapter>();
  return adapter;
}

BridgeAdapter::BridgeAdapter() {
  auto table = std::make_shared<ApiBufferTable>();
  slots_[kBufferTableSlot - 1] = table;
  slots_[kEventRegistrySlot - 1] = std::make_shared<EventRegistry>(table);
  slots_[kJsUtilRegistrySlot - 1] = std::make_shared<JsUtilRegistry>(table);
}

BridgeAdapter::~BridgeAdapter() {
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) it->reset();
}

void BridgeAdapter::set(int slot, std::shared_ptr<void> object) {
  if (slot < 1 || slot > kSlotCount) return;
  slots_[slot - 1] = std::move(object);
}

void BridgeAdapter::setEngineObjects(const std::vector<std::shared_ptr<void>>& objects) {
  for (size_t i = 0; i < objects.size() && i < kEngineObjectSlots.size(); ++i)
    set(kEngineObjectSlots[i], objects[i]);
}

void BridgeAdapter::configDataProc(const std::shared_ptr<dataproc::DataProc>& dataProc) {
  set(kDataProcSlot, dataProc);
  set(kNodeTreeSlot, dataProc ? dataProc->tree() : nullptr);
  set(kTreeBuilderSlot, dataProc ? dataProc->builder() : nullptr);
  set(kContextTriggerSlot, dataProc ? dataProc->contextTrigger() : nullptr);
  set(kCommanderSlot, dataProc ? dataProc->committers() : nullptr);
  set(kGuidGeneratorSlot, dataProc ? dataProc->guidGenerator() : nullptr);
}

uint32_t BridgeAdapter::copyToBuffer(const void* bytes, uint64_t length) const {
  auto table = bufferTable();
  if (!table) return ApiBufferTable::kInvalidHandle;
  const uint32_t handle = table->alloc(length);
  if (handle == ApiBufferTable::kInvalidHandle) return handle;
  void* target = table->get(handle);
  if (!target) {
    table->free(handle);
    return ApiBufferTable::kInvalidHandle;
  }
  if (length) std::memcpy(target, bytes, static_cast<size_t>(length));
  return handle;
}

void BridgeAdapter::notifyAiOperationFlowChanged() const {
  auto registry = jsUtilRegistry();
  if (!registry) return;
  Schema::BridgeJsUtilInvoke invoke;
  invoke.set_notifyAiOperationFlowChanged(std::make_shared<Schema::NotifyAiOperationFlowChangedInvoke>());
  registry->notifyAiOperationFlowChanged(encodeToBuffer(invoke), {});
}

}  // namespace bridge
