#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id.h"
#include "foundation/src/trigger.h"

namespace selection {
class SelectionAccessor;
class SelectionCollection;
}  // namespace selection
namespace foundation {
class ContextCollection;
}  // namespace foundation
namespace dataproc {
class NodeTree;
class Commander;
class DataProc;
}  // namespace dataproc

namespace behavior {

using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

// The selection decorations' state of one page: three overlay switches, the selection-hidden
// flag and a one-shot reset mark that makes the next load drop its cached state.
struct SelectionControl {
  bool overlaySwitch1 = true;
  bool overlaySwitch2 = true;
  bool overlaySwitch3 = true;
  bool selectionHidden = false;
  uint8_t resetMark = 0;
  // The data the control loaded last; the reset mark clears it at the next load.
  uint64_t loadedVersion = 0;

  // Consumes a set reset mark (clearing the cached state, loading nothing) or loads `version`.
  void load(uint64_t version);
};

class SelectionControlListener {
 public:
  virtual ~SelectionControlListener() = default;
  virtual std::string name() const = 0;
  virtual void onSelectionControl(const NodePtr& page,
                                  const std::shared_ptr<selection::SelectionAccessor>& selection,
                                  const std::shared_ptr<SelectionControl>& control) = 0;
  virtual void onSelectionControl(const NodePtr& page,
                                  const std::shared_ptr<selection::SelectionAccessor>& selection,
                                  const std::shared_ptr<SelectionControl>& control, int32_t reason) = 0;
};

// The selection control of each page and the trigger of its listeners.
class SelectionControlCollection {
 public:
  // The page's control; empty for an empty page or a page without one.
  std::shared_ptr<SelectionControl> at(const NodePtr& page) const;
  std::shared_ptr<SelectionControl> controlFor(const NodePtr& page);

  foundation::Trigger<SelectionControlListener>& trigger() { return trigger_; }
  void notifyListeners3(const NodePtr& page, const std::shared_ptr<selection::SelectionAccessor>& selection,
                        const std::shared_ptr<SelectionControl>& control);
  void notifyListeners4(const NodePtr& page, const std::shared_ptr<selection::SelectionAccessor>& selection,
                        const std::shared_ptr<SelectionControl>& control, int32_t reason);

 private:
  mutable std::mutex mutex_;
  entity::NodeIdMap<std::shared_ptr<SelectionControl>> controls_;
  foundation::Trigger<SelectionControlListener> trigger_{"SelectionControlTrigger"};
};

// The overlay switches of one page's control, set on behalf of a role change.
struct SelectionControlSwitches {
  std::shared_ptr<dataproc::NodeTree> tree;
  std::shared_ptr<dataproc::Commander> commander;
  NodePtr page;
  std::shared_ptr<foundation::ContextCollection> contexts;
  std::shared_ptr<selection::SelectionCollection> selections;
  std::shared_ptr<SelectionControlCollection> controls;

  void setOverlaySwitch1(bool value, bool notify) { set(&SelectionControl::overlaySwitch1, value, notify); }
  void setOverlaySwitch2(bool value, bool notify) { set(&SelectionControl::overlaySwitch2, value, notify); }
  void setOverlaySwitch3(bool value, bool notify) { set(&SelectionControl::overlaySwitch3, value, notify); }

 private:
  void set(bool SelectionControl::*member, bool value, bool notify);
};

// The selection-hidden flag of the current page's control.
struct SelectionControlFlags {
  std::shared_ptr<dataproc::DataProc> dataProc;
  NodePtr page;
  std::shared_ptr<foundation::ContextCollection> currentPageSlot;
  std::shared_ptr<selection::SelectionCollection> selections;
  std::shared_ptr<SelectionControlCollection> controls;

  void setSelectionHidden(bool hidden, bool notify);
};

// The develop highlight of one page: the node shown and its colour.
struct DevelopHighlightData {
  static constexpr uint32_t kColor = 0xFF14CC52;
  NodePtr node;
  uint32_t color = kColor;
};

// One develop highlight per page; setting replaces the page's entry and fires nothing.
class DevelopHighlightCollection {
 public:
  void set(const NodePtr& page, std::shared_ptr<DevelopHighlightData> data);
  std::shared_ptr<DevelopHighlightData> get(const NodePtr& page) const;

 private:
  mutable std::mutex mutex_;
  entity::NodeIdMap<std::shared_ptr<DevelopHighlightData>> entries_;
};

class DevelopHighlightListener {
 public:
  virtual ~DevelopHighlightListener() = default;
  virtual std::string name() const = 0;
  virtual void onDevelopHighlight(const NodePtr& page) = 0;
};
// Told when a page's develop highlight is to be redrawn.
class DevelopHighlightTrigger : public foundation::Trigger<DevelopHighlightListener> {
 public:
  DevelopHighlightTrigger() : foundation::Trigger<DevelopHighlightListener>("DevelopHighlightTrigger") {}
};

}  // namespace behavior
