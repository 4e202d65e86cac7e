#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/include/bridge/base/api_buffer_table.h"
#include "bridge/include/bridge/base/event_registry.h"
#include "bridge/include/bridge/base/js_util_registry.h"
#include "kiwi/src/byte_buffer.h"

namespace dataproc {
class DataProc;
class NodeTree;
class NodeTreeBuilder;
class Committers;
class GUIDGenerator;
}  // namespace dataproc
namespace foundation {
class ContextTrigger;
class ContextCollection;
class ResourceCollection;
}  // namespace foundation
namespace logging {
class Logger;
}  // namespace logging
namespace selection {
class SelectionCollection;
}  // namespace selection
namespace ui {
class UI;
class PageKeyedMap;
}  // namespace ui
namespace motion {
class MotionModule;
class MotionController;
}  // namespace motion
namespace behavior {
class SelectionControlCollection;
}  // namespace behavior

namespace bridge {

// The process-wide registry through which the bridge reaches the engine: a tree-ready flag and 65
// slots of shared engine objects (numbered from 1). The constructor fills the buffer table and
// the two registries (slots 7 to 9); the engine's bridge set-up fills the rest once, on the main
// thread, before services run; getters copy a slot without a lock.
class BridgeAdapter {
 public:
  static constexpr int kSlotCount = 65;
  enum Slot : int {
    kDataProcSlot = 1,
    kNodeTreeSlot = 2,
    kTreeBuilderSlot = 3,
    kContextTriggerSlot = 4,
    kCommanderSlot = 5,
    kGuidGeneratorSlot = 6,
    kBufferTableSlot = 7,
    kEventRegistrySlot = 8,
    kJsUtilRegistrySlot = 9,
    kLoggerSlot = 10,
    kContextCollectionSlot = 11,
    kSelectionCollectionSlot = 13,
    kPageKeyedMapSlot = 14,
    kEditTargetsSlot = 15,
    kEditorSettingsSlot = 21,
    kInteractionStateSlot = 23,
    kResourceCollectionSlot = 26,
    kCursorsSlot = 35,
    kViewLayoutSlot = 36,
    kDevelopTriggerSlot = 37,
    kDevelopHighlightsSlot = 38,
    kExportResourcesSlot = 39,
    kEditAccessSlot = 40,
    kSelectionControlSlot = 41,
    kEditAccessTriggerSlot = 43,
    kUiSlot = 57,
    kMotionModuleSlot = 62,
    kMotionControllerSlot = 63,
  };
  // The slots that setEngineObjects fills, in argument order (49 of them: 11 to 61 but 42, 57).
  static const std::array<int, 49> kEngineObjectSlots;

  static std::shared_ptr<BridgeAdapter> instance();

  BridgeAdapter();
  BridgeAdapter(const BridgeAdapter&) = delete;
  BridgeAdapter& operator=(const BridgeAdapter&) = delete;
  ~BridgeAdapter();

  // Set once the document tree has been built; read by the dispatcher's gate on any thread.
  bool treeReady() const { return treeReady_.load(std::memory_order_acquire); }
  void setTreeReady(bool ready) { treeReady_.store(ready, std::memory_order_release); }

  std::shared_ptr<dataproc::DataProc> dataProc() const { return get<dataproc::DataProc>(kDataProcSlot); }
  std::shared_ptr<dataproc::NodeTree> nodeTree() const { return get<dataproc::NodeTree>(kNodeTreeSlot); }
  std::shared_ptr<dataproc::NodeTreeBuilder> treeBuilder() const {
    return get<dataproc::NodeTreeBuilder>(kTreeBuilderSlot);
  }
  std::shared_ptr<dataproc::Committers> commander() const {
    return get<dataproc::Committers>(kCommanderSlot);
  }
  std::shared_ptr<dataproc::GUIDGenerator> guidGenerator() const {
    return get<dataproc::GUIDGenerator>(kGuidGeneratorSlot);
  }
  std::shared_ptr<ApiBufferTable> bufferTable() const { return get<ApiBufferTable>(kBufferTableSlot); }
  std::shared_ptr<EventRegistry> eventRegistry() const { return get<EventRegistry>(kEventRegistrySlot); }
  std::shared_ptr<JsUtilRegistry> jsUtilRegistry() const { return get<JsUtilRegistry>(kJsUtilRegistrySlot); }
  std::shared_ptr<logging::Logger> logger() const { return get<logging::Logger>(kLoggerSlot); }
  std::shared_ptr<foundation::ContextCollection> contextCollection() const {
    return get<foundation::ContextCollection>(kContextCollectionSlot);
  }
  std::shared_ptr<selection::SelectionCollection> selectionCollection() const {
    return get<selection::SelectionCollection>(kSelectionCollectionSlot);
  }
  std::shared_ptr<ui::PageKeyedMap> pageKeyedMap() const { return get<ui::PageKeyedMap>(kPageKeyedMapSlot); }
  std::shared_ptr<foundation::ResourceCollection> resourceCollection() const {
    return get<foundation::ResourceCollection>(kResourceCollectionSlot);
  }
  std::shared_ptr<behavior::SelectionControlCollection> selectionControls() const {
    return get<behavior::SelectionControlCollection>(kSelectionControlSlot);
  }
  std::shared_ptr<ui::UI> ui() const { return get<ui::UI>(kUiSlot); }
  std::shared_ptr<motion::MotionModule> motionModule() const {
    return get<motion::MotionModule>(kMotionModuleSlot);
  }
  std::shared_ptr<motion::MotionController> motionController() const {
    return get<motion::MotionController>(kMotionControllerSlot);
  }

  void setLogger(std::shared_ptr<logging::Logger> logger) { set(kLoggerSlot, std::move(logger)); }
  void setUi(std::shared_ptr<ui::UI> ui) { set(kUiSlot, std::move(ui)); }
  void setMotionModule(std::shared_ptr<motion::MotionModule> m) { set(kMotionModuleSlot, std::move(m)); }
  void setMotionController(std::shared_ptr<motion::MotionController> m) {
    set(kMotionControllerSlot, std::move(m));
  }
  // The 49 objects of the engine's modules, in the argument order of kEngineObjectSlots.
  void setEngineObjects(const std::vector<std::shared_ptr<void>>& objects);
  // Stores the module in slot 1 and its tree, builder, context trigger, history and id generator
  // in slots 2 to 6.
  void configDataProc(const std::shared_ptr<dataproc::DataProc>& dataProc);

  // Any slot, by number (1 to 65), as the type its owner stored; empty out of range.
  template <typename T>
  std::shared_ptr<T> get(int slot) const {
    if (slot < 1 || slot > kSlotCount) return nullptr;
    return std::static_pointer_cast<T>(slots_[slot - 1]);
  }
  void set(int slot, std::shared_ptr<void> object);

  // Encodes a message into a new buffer of the table: its handle, or ApiBufferTable::kInvalidHandle.
  template <typename Message>
  uint32_t encodeToBuffer(const Message& message) const {
    kiwi::ByteBuffer bb;
    (void)message.encode(bb);
    return copyToBuffer(bb.data(), bb.size());
  }
  uint32_t copyToBuffer(const void* bytes, uint64_t length) const;

  // Tells the page that the AI operation flow changed, through its utility
  // "notifyAiOperationFlowChanged"; nothing is sent while the page has registered no utilities.
  void notifyAiOperationFlowChanged() const;

 private:
  std::atomic<bool> treeReady_{false};
  std::array<std::shared_ptr<void>, kSlotCount> slots_;
};

}  // namespace bridge
