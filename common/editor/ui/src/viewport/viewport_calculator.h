#pragma once

#include <memory>

#include "dataproc/src/tree/tree.h"
#include "ui/src/views/root_window.h"
#include "vexa/src/core/rect.h"

namespace viewport {

// Viewport arithmetic of the current page: what part of the document the window shows, and the
// moves that bring a node into it. Built on the stack for one use.
class ViewportCalculator {
 public:
  ViewportCalculator(std::shared_ptr<ui::PageKeyedMap> viewports, std::shared_ptr<ui::PageHolder> currentPage,
                     std::shared_ptr<ui::ViewportSource> window)
      : viewports_(std::move(viewports)), currentPage_(std::move(currentPage)), window_(std::move(window)) {}

  // The document rectangle the window shows for the given page viewport: the window less its
  // insets, mapped back through the page's centre and zoom. Empty without a window record or with a
  // zoom that is not positive.
  vexa::Rect visibleCanvasRect(const ui::PageViewState& state) const;
  // Store a viewport for the current page with the given centre (zoom kept) or zoom (centre kept);
  // nothing when the page has no stored viewport.
  void setPageCenter(float x, float y);
  void setPageZoom(float zoom);

  // Zooms out until the node's size fits the visible rectangle less 5% per side.
  void fitNodeIntoView(const dataproc::NodePtr& node);
  // Pans so that the node's right and top edges lie inside the visible rectangle less 5% per side.
  void revealNode(const dataproc::NodePtr& node);

 private:
  struct Current {
    entity::NodeIdPtr page;
    std::shared_ptr<const ui::PageViewState> state;
    vexa::Rect target;
  };
  // The current page, its stored viewport and the visible rectangle less the margins; false when
  // there is no current page or it has no stored viewport.
  bool current(Current& out) const;
  void store(const entity::NodeIdPtr& page, float x, float y, float zoom);

  std::shared_ptr<ui::PageKeyedMap> viewports_;
  std::shared_ptr<ui::PageHolder> currentPage_;
  std::shared_ptr<ui::ViewportSource> window_;
};

}  // namespace viewport
