#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/src/utils/node_id.h"
#include "foundation/src/trigger.h"
#include "ui/src/auto_layout/auto_layout_handles.h"

namespace behavior {

// One handle of an auto-layout container, as the canvas geometry lists them.
using AutoLayoutHandle = ui::AutoLayoutHandleEntry;

// The side or gap of an auto-layout container under the pointer, dragged, or selected for value
// entry.
// The hover part (container, hovering, overAbsoluteChild, hoverKind, hoveredHandle) is what the
// canvas hit test finds.
struct AutoLayoutControlState : ui::AutoLayoutHit {
  bool dragging = false;
  bool editing = false;
  uint8_t editKind = 0;

  // Handle centre and orientation take no part; handle values compare within float epsilon.
  bool operator==(const AutoLayoutControlState& other) const;
  bool operator!=(const AutoLayoutControlState& other) const { return !(*this == other); }
  // Clears everything; false when container, hover, handle, drag and entry were already clear.
  bool reset();
};

struct AutoLayoutPoint {
  float x = 0;
  float y = 0;
};

class AutoLayoutCanvasListener {
 public:
  virtual ~AutoLayoutCanvasListener() = default;
  virtual std::string name() const = 0;
  // A snapshot of the state, or empty when nothing is hovered, dragged or edited.
  virtual void onAutoLayoutCanvasChanged(const std::shared_ptr<AutoLayoutControlState>& state) = 0;
  // Where the value entry goes, for which kind, with its value and flag; kind 0 ends the entry.
  virtual void onAutoLayoutSpacingEdit(const std::shared_ptr<const entity::NodeId>& container,
                                       AutoLayoutPoint at, uint8_t kind, float value, uint8_t flag) = 0;
  void callback(const std::shared_ptr<AutoLayoutControlState>& state) { onAutoLayoutCanvasChanged(state); }
};

class AutoLayoutCanvasTrigger : public foundation::ObserverList<AutoLayoutCanvasListener> {
 public:
  AutoLayoutCanvasTrigger() : ObserverList("AutoLayoutCanvasTrigger") {}
  void notifyEdit(const std::shared_ptr<const entity::NodeId>& container, AutoLayoutPoint at, uint8_t kind,
                  float value, uint8_t flag) const {
    notify([&](AutoLayoutCanvasListener& l) { l.onAutoLayoutSpacingEdit(container, at, kind, value, flag); });
  }
};

// Changes the shared state and tells the trigger's listeners. Built on the spot by its callers on
// the main thread; either pointer may be empty.
class AutoLayoutCanvasOperator {
 public:
  AutoLayoutCanvasOperator(std::shared_ptr<AutoLayoutControlState> state,
                           std::shared_ptr<AutoLayoutCanvasTrigger> trigger)
      : state_(std::move(state)), trigger_(std::move(trigger)) {}

  void publish() const;
  void setState(const AutoLayoutControlState& state);
  // Hit-tests the first auto-layout container of `nodes` at the canvas point (when enabled) and
  // stores what lies under it, keeping a value entry in progress; false while dragging or when
  // nothing changed.
  bool updateHover(const std::shared_ptr<dataproc::ITree>& tree, const std::vector<dataproc::NodePtr>& nodes,
                   AutoLayoutPoint at, float zoom, bool pair, bool all, bool enabled);
  bool clearHover(bool keepSelection);
  bool reset();
  void beginEdit(const AutoLayoutControlState& state, const std::shared_ptr<const entity::NodeId>& container,
                 AutoLayoutPoint at, uint8_t kind, float value, uint8_t flag);
  // Moves the value entry of the one selected container to the next (or previous) side or gap
  // and tells the listeners where the entry goes; false when nothing moved.
  bool focusNextHandle(const std::shared_ptr<dataproc::ITree>& tree,
                       const std::vector<dataproc::NodePtr>& selection, float zoom, bool backward);
  // Tells the listeners the entry's current place and value after the document changed; false
  // when the edited container is gone or no longer an auto-layout container.
  bool refreshEdit(const std::shared_ptr<dataproc::ITree>& tree);

 private:
  // Copies `next` in and publishes when it differs from the current state.
  bool store(const AutoLayoutControlState& next);
  // Sends the value entry of `kind` in the set's container.
  void sendEdit(const ui::AutoLayoutHandleSet& set, const dataproc::NodePtr& node, uint8_t kind) const;

  std::shared_ptr<AutoLayoutControlState> state_;
  std::shared_ptr<AutoLayoutCanvasTrigger> trigger_;
};

// The side or gap after (or before) `kind` in the cycle top, right, bottom, left, item gap and,
// when the container wraps, row gap. Paired kinds step out of their pair.
uint8_t nextHandleKind(uint8_t kind, bool backward, bool wraps);

}  // namespace behavior
