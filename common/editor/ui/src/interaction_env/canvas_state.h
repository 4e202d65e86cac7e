#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vexa/src/core/point.h"

namespace ui {

struct PageViewState;

// The canvas view's layout, published as a whole: the view size and the insets of the canvas
// area at the top left (near) and bottom right (far).
struct ViewLayout {
  vexa::Point viewSize;
  vexa::Point nearOffset;
  vexa::Point farOffset;
};

// Holds the current layout; readers get the old or the new one, never a mixture.
class ViewLayoutSlot {
 public:
  std::shared_ptr<const ViewLayout> get() const { return std::atomic_load(&layout_); }
  void set(std::shared_ptr<const ViewLayout> layout) { std::atomic_store(&layout_, std::move(layout)); }

 private:
  std::shared_ptr<const ViewLayout> layout_;
};

// A point of the visible canvas area (relative to its top left) in the page's document
// coordinates: the view's centre less half the visible size, plus the point, over the zoom.
vexa::Point to_canvas_point(const vexa::Point& point, const PageViewState& view,
                            const vexa::Point& visibleSize);

// The collaborators' cursors and whether they are shown.
struct CollaboratorCursor {
  std::string sessionId;
  float x = 0;
  float y = 0;
};
struct CursorState {
  bool show = true;
  std::vector<CollaboratorCursor> cursors;
};
using CursorObserver = std::function<void(const CursorState& state)>;

// Shows or hides the collaborators' cursors: the observers get the current cursors when shown
// and an empty state when hidden, at once, in list order.
struct CursorVisibilitySwitch {
  std::shared_ptr<CursorState> state;
  std::shared_ptr<std::vector<CursorObserver>> observers;
  void apply(bool show);
};

}  // namespace ui
