// Fitting and revealing a node in the current page's viewport: a 1000 x 1000 window shows the
// document square around the page centre at zoom 1; the target is that square less 5% per side
// (so 900 units wide at zoom 1, from centre - 450 to centre + 450).
#include "ui/src/viewport/viewport_calculator.h"

#include <gtest/gtest.h>

#include "dataproc/tests/support/tree_fixture.h"

namespace viewport {
namespace {

using dataproc::testing::makeNode;
using dataproc::testing::nodeProperty;
using dataproc::testing::placeBox;
using dataproc::testing::plainId;

struct Fixture {
  std::shared_ptr<ui::PageKeyedMap> viewports = std::make_shared<ui::PageKeyedMap>();
  std::shared_ptr<ui::PageHolder> page = std::make_shared<ui::PageHolder>();
  std::shared_ptr<ui::ViewportSource> window = std::make_shared<ui::ViewportSource>();
  Fixture(float zoom = 1) {
    ui::ViewportRecord record;
    record.r[2] = 1000;
    record.r[3] = 1000;
    window->record.store(std::make_shared<const ui::ViewportRecord>(record));
    page->setPage(plainId(2));
    viewports->set(plainId(2), std::make_shared<const ui::PageViewState>(ui::PageViewState{0, 0, zoom}));
  }
  ViewportCalculator calculator() { return ViewportCalculator(viewports, page, window); }
  ui::PageViewState state() { return *viewports->find(plainId(2)); }
};

dataproc::NodePtr box(float x, float y, float w, float h) {
  dataproc::NodePtr node = makeNode(nodeProperty(10, 10, 2, "A"));
  placeBox(node, x, y, w, h);
  return node;
}

TEST(ViewportCalculator, VisibleRectFollowsCentreZoomAndInsets) {
  Fixture f(2);
  ui::ViewportRecord record;
  record.r[0] = 100;  // left inset
  record.r[2] = 1000;
  record.r[3] = 600;
  f.window->record.store(std::make_shared<const ui::ViewportRecord>(record));
  vexa::Rect r = f.calculator().visibleCanvasRect({10, 20, 2});
  EXPECT_FLOAT_EQ(r.left, 10 - 225);
  EXPECT_FLOAT_EQ(r.right, 10 + 225);
  EXPECT_FLOAT_EQ(r.top, 20 - 150);
  EXPECT_FLOAT_EQ(r.bottom, 20 + 150);
}

TEST(ViewportCalculator, FitAndRevealMoveOnlyWhenTheNodeIsOutside) {
  struct Case {
    const char* what;
    float x, y, w, h;
    float zoomAfterFit;
    float cxAfterReveal, cyAfterReveal;
  };
  const Case cases[] = {
      {"inside", -100, -100, 200, 200, 1, 0, 0},
      {"twice as wide as the target", -900, 0, 1800, 100, 0.5f, 450, 0},
      {"taller than wide beyond", 0, 0, 100, 1350, 900.0f / 1350, 0, 0},
      {"right edge 30 beyond", 380, 0, 100, 100, 1, 30, 0},
      {"top edge 40 above", 0, -490, 100, 100, 1, 0, -40},
      {"30 beyond the left edge", -480, 0, 100, 100, 1, 0, 0},
      {"below the bottom edge", 0, 480, 100, 100, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.calculator().fitNodeIntoView(box(c.x, c.y, c.w, c.h));
    EXPECT_FLOAT_EQ(f.state().zoom, c.zoomAfterFit) << c.what;
    EXPECT_FLOAT_EQ(f.state().centerX, 0) << c.what;
    Fixture g;
    g.calculator().revealNode(box(c.x, c.y, c.w, c.h));
    EXPECT_NEAR(g.state().centerX, c.cxAfterReveal, 1e-3) << c.what;
    EXPECT_NEAR(g.state().centerY, c.cyAfterReveal, 1e-3) << c.what;
    EXPECT_FLOAT_EQ(g.state().zoom, 1) << c.what;
  }
}

TEST(ViewportCalculator, PageWithoutStoredViewportIsLeftAlone) {
  Fixture f;
  f.page->setPage(plainId(3));  // no viewport stored for page 3
  f.calculator().fitNodeIntoView(box(0, 0, 5000, 5000));
  f.calculator().revealNode(box(5000, -5000, 10, 10));
  EXPECT_EQ(f.viewports->find(plainId(3)), nullptr);
  EXPECT_FLOAT_EQ(f.state().zoom, 1);
  f.page->setPage(nullptr);
  f.calculator().revealNode(box(5000, -5000, 10, 10));
  EXPECT_FLOAT_EQ(f.state().centerX, 0);
}

}  // namespace
}  // namespace viewport
