#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "render/src/window.h"
#include "ui/src/views/canvas_view_base.h"
#include "vexa/src/core/color.h"

namespace ui {

class RootWindow;

// The viewport record, six floats r1 to r6: (r3, r4) is the viewport's size and offset of the
// overlay, r1/r2 and r5/r6 its insets.
struct ViewportRecord {
  float r[6] = {0, 0, 0, 0, 0, 0};
};
// Holds the current viewport record, replaced atomically.
struct ViewportSource {
  std::atomic<std::shared_ptr<const ViewportRecord>> record;
};
// The current page, under a mutex.
class PageHolder {
 public:
  void setPage(entity::NodeIdPtr page) {
    std::lock_guard lock(mutex_);
    page_ = std::move(page);
  }
  entity::NodeIdPtr page() const {
    std::lock_guard lock(mutex_);
    return page_;
  }

 private:
  mutable std::mutex mutex_;
  entity::NodeIdPtr page_;
};

// A document or interaction view shown by the root window: it keeps a back reference to the
// window and hands out its drawing object.
class RootWindowView {
 public:
  virtual ~RootWindowView() = default;
  virtual void setRootWindow(std::weak_ptr<RootWindow> window) = 0;
  virtual std::shared_ptr<void> drawing() const = 0;
};

// The root of the canvas views: the tiled page display list and the overlay display list, the
// current document and interaction views, and the zoom and offset of both lists following the
// device pixel ratio, the viewport and the current page's view state.
class RootWindow : public CanvasViewBase,
                   public render::Window,
                   public std::enable_shared_from_this<RootWindow> {
 public:
  RootWindow(int64_t id, std::shared_ptr<ViewportSource> viewport, std::shared_ptr<PageHolder> pages,
             std::shared_ptr<PageKeyedMap> pageStates);
  ~RootWindow() override;

  // Replacing a view takes effect on the next frame; throws std::bad_weak_ptr when the window is
  // not owned by a shared pointer.
  void setDocumentView(const std::shared_ptr<RootWindowView>& view);
  void setInteractionView(const std::shared_ptr<RootWindowView>& view);
  void setDevicePixelRatio(float ratio);
  void updateOverlayTransform();
  void updatePageTransform();
  void setViewportRect(const vexa::Rect& rect) { pageDisplayList_->setViewportRect(rect); }

  float devicePixelRatio() const { return devicePixelRatio_; }
  int32_t sampleWindowMs() const { return sampleWindowMs_; }
  const std::shared_ptr<vexa::DisplayList>& pageDisplayList() const { return pageDisplayList_; }
  const std::shared_ptr<vexa::DisplayList>& overlayDisplayList() const { return overlayDisplayList_; }
  const std::shared_ptr<RootWindowView>& documentView() const { return documentView_; }
  const std::shared_ptr<RootWindowView>& interactionView() const { return interactionView_; }
  // The drawing objects the last frame switched to.
  const std::shared_ptr<void>& documentDrawing() const { return documentDrawing_; }
  const std::shared_ptr<void>& interactionDrawing() const { return interactionDrawing_; }

  // The process-wide routine of root-window rendering, set at start-up.
  static std::function<void()>& renderCallback();

  // The colour the canvas shows where no page content is drawn: the page display list's
  // background when it has one, else the default canvas colour.
  vexa::Color canvasColor() const;
  // Frees GPU resources not used for `notUsedMs`; skipped (with a log line) without a device or
  // when its context cannot be locked.
  void purgeUnusedResources(int64_t notUsedMs, bool reclaim);

 protected:
  std::optional<std::string> onDraw(vexa::Surface* surface, bool fullRedraw) override;

 private:
  void createDisplayLists();
  std::shared_ptr<RootWindow> strongSelf();
  // True when the call was handed to a frame task.
  bool deferToFrame(void (RootWindow::*operation)());

  std::shared_ptr<ViewportSource> viewport_;
  std::shared_ptr<PageHolder> pages_;
  std::shared_ptr<PageKeyedMap> pageStates_;
  std::shared_ptr<vexa::DisplayList> pageDisplayList_;
  std::shared_ptr<vexa::DisplayList> overlayDisplayList_;
  std::shared_ptr<RootWindowView> documentView_;
  std::shared_ptr<RootWindowView> interactionView_;
  std::shared_ptr<void> documentDrawing_;
  std::shared_ptr<void> interactionDrawing_;
  float devicePixelRatio_ = 0;
  int32_t sampleWindowMs_ = 2000;
  std::deque<std::pair<int64_t, int64_t>> samples_;
  int64_t sampleSum_ = 0;
  std::function<void()> callback_;
};

}  // namespace ui
