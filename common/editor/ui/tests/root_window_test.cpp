// The root window: its two display lists' settings, the zoom and offset that follow the device
// pixel ratio, the viewport and the page's view state (checked against vexa::Matrix mapping a
// page point), view replacement through frame tasks, and the listener-list helpers.
#include "ui/src/views/root_window.h"

#include <gtest/gtest.h>

#include "ui/src/frame/frame_task_queue.h"
#include "ui/src/utils/listener_list.h"
#include "vexa/src/core/matrix.h"

namespace ui {
namespace {

entity::NodeIdPtr pageId(uint32_t local) {
  return entity::makeNodeIdHandle(
      entity::NodeIdRegistry::instance().intern(entity::makeGuid(9, local), nullptr));
}

struct Window {
  std::shared_ptr<ViewportSource> viewport = std::make_shared<ViewportSource>();
  std::shared_ptr<PageHolder> pages = std::make_shared<PageHolder>();
  std::shared_ptr<PageKeyedMap> states = std::make_shared<PageKeyedMap>();
  std::shared_ptr<RootWindow> window;
  Window(ViewportRecord record, PageViewState state) {
    viewport->record.store(std::make_shared<const ViewportRecord>(record));
    pages->setPage(pageId(1));
    states->set(pageId(1), std::make_shared<const PageViewState>(state));
    window = std::make_shared<RootWindow>(1, viewport, pages, states);
    tovra::FrameTaskQueue::instance().drain();
  }
};

TEST(RootWindow, DisplayListSettings) {
  Window w({}, {});
  const auto& page = *w.window->pageDisplayList();
  const auto& overlay = *w.window->overlayDisplayList();
  EXPECT_EQ(page.renderMode(), 2);
  EXPECT_EQ(page.minTileCount(), 1024);
  EXPECT_EQ(page.secondMode(), 2);
  EXPECT_EQ(page.zoomKeyPrecision(), 1000);
  EXPECT_TRUE(page.active());
  EXPECT_EQ(page.zoomScale(), 0);
  EXPECT_EQ(overlay.renderMode(), 0);
  EXPECT_EQ(overlay.zoomKeyPrecision(), 1000);
  EXPECT_TRUE(overlay.active());
  ASSERT_EQ(w.window->displayLists().size(), 2u);
  EXPECT_EQ(w.window->displayLists()[0], w.window->pageDisplayList());
  EXPECT_EQ(w.window->displayLists()[1], w.window->overlayDisplayList());
  EXPECT_EQ(w.window->devicePixelRatio(), 0);
  EXPECT_EQ(w.window->sampleWindowMs(), 2000);
}

TEST(RootWindow, TransformsFollowRatioViewportAndPageState) {
  struct Case {
    std::string name;
    ViewportRecord viewport;
    PageViewState state;
    float ratio;
    int task;
  };
  const std::vector<Case> cases = {
      {"centred page", {{0, 0, 800, 600, 0, 0}}, {100, 50, 1}, 2, 0},
      {"zoomed out", {{0, 0, 800, 600, 0, 0}}, {100, 50, 0.5f}, 1, 2048},
      {"insets", {{40, 10, 1000, 700, 20, 30}}, {-30, 12, 3}, 1.5f, 0},
      {"zoom one at ratio one", {{0, 0, 640, 480, 0, 0}}, {0, 0, 1}, 1, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(c.viewport, c.state);
    w.window->setDevicePixelRatio(c.ratio);
    const auto& page = *w.window->pageDisplayList();
    // A page point P lands at k * (target centre + z * (P - centre)).
    const float* r = c.viewport.r;
    const float tx = r[2] / 2 + (r[0] - r[4]) / 2, ty = r[3] / 2 + (r[1] - r[5]) / 2;
    vexa::Matrix expected = vexa::Matrix::MakeScale(c.ratio);
    expected.preTranslate(tx, ty);
    expected.preScale(c.state.zoom, c.state.zoom);
    expected.preTranslate(-c.state.centerX, -c.state.centerY);
    EXPECT_FLOAT_EQ(page.zoomScale(), expected.getScaleX());
    EXPECT_EQ(page.offsetX(), std::round(expected.getTranslateX()));
    EXPECT_EQ(page.offsetY(), std::round(expected.getTranslateY()));
    EXPECT_EQ(page.taskSetting(), c.task);
    EXPECT_EQ(page.zoomKey(), vexa::DisplayList::ZoomKey(expected.getScaleX(), 1000));
    const auto& overlay = *w.window->overlayDisplayList();
    EXPECT_EQ(overlay.zoomScale(), c.ratio);
    EXPECT_EQ(overlay.offsetX(), std::round(c.ratio * r[2]));
    EXPECT_EQ(overlay.offsetY(), std::round(c.ratio * r[3]));
  }
  // The worked example: ratio 2, viewport 800 x 600, page state (100, 50, 1).
  Window w({{0, 0, 800, 600, 0, 0}}, {100, 50, 1});
  w.window->setDevicePixelRatio(2);
  EXPECT_EQ(w.window->pageDisplayList()->zoomScale(), 2);
  EXPECT_EQ(w.window->pageDisplayList()->offsetX(), 600);
  EXPECT_EQ(w.window->pageDisplayList()->offsetY(), 500);
  EXPECT_EQ(w.window->pageDisplayList()->zoomKey(), 2000);
}

TEST(RootWindow, NothingChangesWithoutRatioOrPageState) {
  Window w({{0, 0, 800, 600, 0, 0}}, {100, 50, 1});
  w.window->updatePageTransform();
  w.window->updateOverlayTransform();
  EXPECT_EQ(w.window->pageDisplayList()->offsetX(), 0);
  EXPECT_FALSE(w.window->overlayDisplayList()->needsRedraw());
  w.pages->setPage(pageId(2));  // no view state for this page
  w.window->setDevicePixelRatio(2);
  EXPECT_EQ(w.window->pageDisplayList()->zoomScale(), 0);
  EXPECT_EQ(w.window->overlayDisplayList()->zoomScale(), 2);  // the overlay needs no page
  // The same ratio again does nothing.
  w.window->overlayDisplayList()->clearRedraw();
  w.viewport->record.store(std::make_shared<const ViewportRecord>(ViewportRecord{{0, 0, 10, 10, 0, 0}}));
  w.window->setDevicePixelRatio(2);
  EXPECT_FALSE(w.window->overlayDisplayList()->needsRedraw());
}

TEST(DisplayList, ZoomKeysOffsetsAndViewport) {
  struct Row {
    float scale;
    int64_t key;
  };
  for (Row row :
       {Row{-1, 0}, Row{1.0f / 4096, 0}, Row{0.5f, -2000}, Row{0.3f, -3333}, Row{1, 1000}, Row{2.5f, 2500}})
    EXPECT_EQ(vexa::DisplayList::ZoomKey(row.scale, 1000), row.key) << row.scale;
  vexa::DisplayList list;
  list.setZoomKeyPrecision(1000);
  list.setZoomScale(2);
  EXPECT_TRUE(list.needsRedraw());
  list.clearRedraw();
  list.setZoomScale(2.0001f);  // the same key
  EXPECT_FALSE(list.needsRedraw());
  list.setContentOffset(10.4f, -3.6f);
  EXPECT_EQ(list.offsetX(), 10);
  EXPECT_EQ(list.offsetY(), -4);
  EXPECT_TRUE(list.needsRedraw());
  list.setZoomKeyPrecision(10);
  EXPECT_EQ(list.zoomKey(), 20);
  list.setViewportRect(vexa::Rect::MakeXYWH(0, 0, 10, 10));
  list.setViewportRect(vexa::Rect::MakeXYWH(0, 0, 10, 10));
  EXPECT_EQ(list.rootInvalidations(), 1u);
  EXPECT_EQ(list.tileResets(), 1u);
  list.setRenderMode(2);
  list.setRenderMode(0);
  EXPECT_EQ(list.tileResets(), 2u);
}

struct View : RootWindowView {
  std::weak_ptr<RootWindow> window;
  std::shared_ptr<int> drawn = std::make_shared<int>(0);
  int backReferences = 0;
  void setRootWindow(std::weak_ptr<RootWindow> w) override {
    window = std::move(w);
    ++backReferences;
  }
  std::shared_ptr<void> drawing() const override { return drawn; }
};

TEST(RootWindow, ViewsSwitchOnTheNextFrame) {
  Window w({}, {});
  auto first = std::make_shared<View>(), second = std::make_shared<View>();
  w.window->setDocumentView(first);
  EXPECT_EQ(first->window.lock(), w.window);
  EXPECT_EQ(tovra::FrameTaskQueue::instance().pending(), 1u);
  EXPECT_EQ(w.window->documentDrawing(), nullptr);
  w.window->setDocumentView(first);  // the same view: no frame task
  EXPECT_EQ(tovra::FrameTaskQueue::instance().pending(), 1u);
  EXPECT_EQ(tovra::FrameTaskQueue::instance().drain(), 1u);
  EXPECT_EQ(w.window->documentDrawing(), first->drawn);

  w.window->setDocumentView(second);
  EXPECT_TRUE(first->window.expired());
  EXPECT_EQ(first->backReferences, 2);
  tovra::FrameTaskQueue::instance().drain();
  EXPECT_EQ(w.window->documentDrawing(), second->drawn);

  w.window->setInteractionView(first);
  tovra::FrameTaskQueue::instance().drain();
  EXPECT_EQ(w.window->interactionDrawing(), first->drawn);
  EXPECT_EQ(first->backReferences, 2);  // the interaction view gets no back reference

  // A window not owned by a shared pointer cannot take a view.
  RootWindow loose(2, w.viewport, w.pages, w.states);
  EXPECT_THROW(loose.setDocumentView(std::make_shared<View>()), std::bad_weak_ptr);
  tovra::FrameTaskQueue::instance().drain();
}

TEST(ListenerList, OnceAndRemoveAll) {
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
  std::vector<std::shared_ptr<int>> list;
  addListenerOnce(list, a);
  addListenerOnce(list, a);
  addListenerOnce(list, b);
  EXPECT_EQ(list, (std::vector<std::shared_ptr<int>>{a, b}));
  list.push_back(a);  // a duplicate added by other means
  removeListenerAll(list, a);
  EXPECT_EQ(list, std::vector<std::shared_ptr<int>>{b});
  removeListenerAll(list, a);
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace ui
