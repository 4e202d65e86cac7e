// Node views against the recording render view: what one update pushes into the view for the
// fields that changed, the transform-only path, hidden and deferred shows; the preparation
// protocol (one merged request, stale results never applied, dirty fields kept until the
// products that read them arrive); the bounds of frames that do not clip and their ancestors.
#include "ui/src/views/node_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dataproc/tests/support/tree_fixture.h"
#include "ui/src/views/render_task_controller.h"

namespace ui {
namespace {

using dataproc::testing::placeBox;
using entity::ProKeyBitSet;

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Document 1, page 2, and scene nodes added by the tests, all visible at opacity 1.
struct ViewFixture : dataproc::testing::TreeFixture {
  std::shared_ptr<dataproc::DisplayReader> reader;
  dataproc::NodePtr document;
  ViewFixture() {
    document = add(1, 1);
    add(2, 2, 1, "A");
    reader = dataproc::DisplayReader::create(tree);
  }
  ~ViewFixture() {
    RenderTaskController::instance().clearTracked();
    RenderTaskController::instance().setMode(0);
    RenderTaskController::instance().takeQueued();
    LayerPropPrepareManager::instance().setRunsOffMain(false);
    LayerPropPrepareManager::instance().takePending();
  }
  dataproc::NodePtr shape(uint32_t id, uint32_t type, uint32_t parent, float x, float y, float w, float h) {
    dataproc::NodePtr node = add(id, type, parent, "A");
    placeBox(node, x, y, w, h);
    node->ownProperty()->set(6, 1);
    node->ownProperty()->set(8, bitsOf(1));
    return node;
  }
  std::shared_ptr<NodeView> view(const dataproc::NodePtr& node) {
    return std::make_shared<NodeView>(node, reader, "node");
  }
};

TEST(NodeView, ChangedFieldsReachTheViewInOneUpdate) {
  ViewFixture f;
  dataproc::NodePtr rect = f.shape(10, 10, 2, 10, 20, 100, 50);
  rect->ownProperty()->set(9, 5);
  auto v = f.view(rect);
  v->update(false, false);  // first update: everything
  const auto& r = v->recording();
  EXPECT_TRUE(v->isShown());
  EXPECT_FLOAT_EQ(r.alpha, 1);
  EXPECT_EQ(r.blendMode, vexa::BlendMode(19));
  EXPECT_TRUE(r.passThroughBackground);
  EXPECT_EQ(r.layerStylesCalls, 1);
  EXPECT_EQ(r.layerFiltersCalls, 1);
  EXPECT_EQ(r.transform3DCalls, 1);
  EXPECT_TRUE(v->boundsValid());
  EXPECT_EQ(v->bounds().right, 100);
  EXPECT_EQ(v->bounds().bottom, 50);
  EXPECT_FLOAT_EQ(v->nodeTransform().getTranslateX(), 10);
  EXPECT_FALSE(v->isDirty());

  rect->ownProperty()->set(8, bitsOf(0.25f));
  v->markDirty({8});
  EXPECT_TRUE(v->isDirty());
  v->update(false, false);
  EXPECT_FLOAT_EQ(r.alpha, 0.25f);
  EXPECT_EQ(r.layerStylesCalls, 1);  // opacity touches neither styles nor filters
  EXPECT_EQ(r.layerFiltersCalls, 1);
  EXPECT_FALSE(v->isDirty());

  placeBox(rect, 30, 40, 100, 50);
  v->markDirty({12});
  v->update(false, false);
  EXPECT_FLOAT_EQ(v->nodeTransform().getTranslateX(), 30);
  EXPECT_EQ(r.layerStylesCalls, 1);  // the transform matters to styles only with glass or background blur
  EXPECT_EQ(r.transform3DCalls, 2);
  v->markDirty({24});
  v->update(false, false);
  EXPECT_EQ(r.layerStylesCalls, 2);
  EXPECT_EQ(r.layerFiltersCalls, 2);
}

TEST(NodeView, TransformOnlyPathForTrackedNodes) {
  ViewFixture f;
  dataproc::NodePtr rect = f.shape(10, 10, 2, 0, 0, 100, 50);
  auto v = f.view(rect);
  v->update(false, false);
  RenderTaskController::instance().track(rect->nodeId());
  RenderTaskController::instance().setMode(1);
  const auto& r = v->recording();
  const int alpha = r.alphaCalls;

  placeBox(rect, 5, 0, 100, 50);
  v->markDirty({12});
  EXPECT_EQ(RenderTaskController::instance().takeQueued().size(), 1u);  // a tracked node queues its view
  v->update(false, false);
  EXPECT_EQ(r.alphaCalls, alpha);  // only transform and bounds
  EXPECT_EQ(r.transform3DCalls, 2);
  EXPECT_FLOAT_EQ(v->nodeTransform().getTranslateX(), 5);
  EXPECT_FALSE(v->isDirty());

  v->markDirty({12, 8});  // two fields: the full pass
  v->update(false, false);
  EXPECT_EQ(r.alphaCalls, alpha + 1);
  v->markDirty({12});
  v->update(false, true);  // forced: the full pass
  EXPECT_EQ(r.alphaCalls, alpha + 2);
}

TEST(NodeView, HiddenSkippedAndDeferredShows) {
  ViewFixture f;
  auto page = std::make_shared<render::View>("page");
  // An invisible node: hidden, alpha still follows opacity, visible bit and mark cleared.
  dataproc::NodePtr hidden = f.shape(10, 10, 2, 0, 0, 100, 50);
  hidden->ownProperty()->set(6, 0);
  hidden->ownProperty()->set(8, bitsOf(0.5f));
  auto hv = f.view(hidden);
  page->addSubview(hv);
  hv->setHidden(false);
  hv->markDirty({6});
  hv->markNeedsUpdate(true);
  hv->update(false, false);
  EXPECT_FALSE(hv->isShown());
  EXPECT_FLOAT_EQ(hv->recording().alpha, 0.5f);
  EXPECT_FALSE(hv->isFieldDirty(6));
  EXPECT_FALSE(hv->needsUpdate());

  // Render-skipping by size.
  struct SizeCase {
    float w, h;
    bool skipped;
  };
  uint32_t id = 20;
  for (SizeCase c : {SizeCase{0, 0, true}, SizeCase{100, 0, false}, SizeCase{0, 3, false}}) {
    dataproc::NodePtr n = f.shape(id++, 10, 2, 0, 0, c.w, c.h);
    EXPECT_EQ(f.view(n)->isRenderSkipped(), c.skipped) << c.w << "x" << c.h;
  }

  // A pending show stays hidden until the deferred show finishes; visible stays dirty meanwhile.
  dataproc::NodePtr shown = f.shape(30, 10, 2, 0, 0, 10, 10);
  auto sv = f.view(shown);
  sv->markPendingShow();
  sv->update(false, false);
  EXPECT_FALSE(sv->isShown());
  EXPECT_TRUE(sv->showDeferred());
  EXPECT_TRUE(sv->isFieldDirty(6));
  sv->finishDeferredShow();
  EXPECT_TRUE(sv->isShown());
  EXPECT_FALSE(sv->isFieldDirty(6));
}

TEST(NodeView, BlendModesMasksAndContentVersion) {
  ViewFixture f;
  struct BlendCase {
    int64_t blend;  // -1: absent
    bool passThrough;
    int32_t code;
  };
  uint32_t id = 20;
  for (BlendCase c : {BlendCase{-1, true, 3}, BlendCase{1, false, 3}, BlendCase{0, true, 3},
                      BlendCase{2, true, 16}, BlendCase{18, true, 28}, BlendCase{19, true, 3}}) {
    dataproc::NodePtr n = f.shape(id++, 10, 2, 0, 0, 10, 10);
    if (c.blend >= 0) n->ownProperty()->set(9, uint32_t(c.blend));
    auto v = f.view(n);
    v->update(false, false);
    EXPECT_EQ(v->recording().passThroughBackground, c.passThrough) << c.blend;
    EXPECT_EQ(v->recording().blendMode, vexa::BlendMode(c.code)) << c.blend;
  }

  dataproc::NodePtr mask = f.shape(11, 10, 2, 0, 0, 10, 10);
  mask->ownProperty()->set(13, 1);
  mask->ownProperty()->set(14, 2);
  auto mv = f.view(mask);
  mv->update(false, false);
  EXPECT_TRUE(mv->isMask());
  EXPECT_EQ(mv->recording().maskType, 2);

  auto v = f.view(f.shape(12, 10, 2, 0, 0, 10, 10));
  v->markDirty({});
  EXPECT_EQ(v->contentVersion(), 0u);
  v->markDirty({393});
  EXPECT_EQ(v->contentVersion(), 0u);
  v->markDirty({21});
  EXPECT_EQ(v->contentVersion(), 1u);
  EXPECT_EQ(v->documentColorProfile(), 0);
  f.document->ownProperty()->set(357, 2);
  EXPECT_EQ(v->documentColorProfile(), 2);
}

TEST(NodeView, PreparationMergesRequestsAndDropsStaleResults) {
  ViewFixture f;
  auto page = std::make_shared<render::View>("page");
  dataproc::NodePtr rect = f.shape(10, 10, 2, 0, 0, 100, 50);
  auto v = f.view(rect);
  page->addSubview(v);
  LayerPropPrepareManager& manager = LayerPropPrepareManager::instance();
  // Single-threaded: always built inline.
  v->update(false, false);
  EXPECT_FALSE(v->requestPreparation(kPrepareLayerStyles));
  EXPECT_FALSE(v->preparationInFlight());

  manager.setRunsOffMain(true);
  v->markDirty({24});
  v->update(false, false);
  const auto& r = v->recording();
  EXPECT_EQ(r.layerStylesCalls, 1);  // not built inline this time
  EXPECT_EQ(r.layerFiltersCalls, 1);
  EXPECT_TRUE(v->preparationInFlight());
  EXPECT_TRUE(v->isFieldDirty(24));  // kept until the products arrive
  std::vector<PreparationRequest> pending = manager.takePending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].reasons, kPrepareLayerStyles | kPrepareLayerFilters);
  EXPECT_EQ(pending[0].sequence, v->requestSequence());

  PreparedResult result;
  result.view = v;
  result.contentVersion = v->contentVersion();
  result.sequence = pending[0].sequence;
  result.generation = manager.generation();
  result.products = kPrepareLayerStyles | kPrepareLayerFilters;

  // A field changes while in flight: the result is stale, nothing applied, the parent asked again.
  v->markDirty({21});
  page->markNeedsUpdate(false);
  manager.deliver({result});
  EXPECT_EQ(r.layerStylesCalls, 1);
  EXPECT_FALSE(v->preparationInFlight());
  EXPECT_TRUE(page->needsUpdate());
  EXPECT_TRUE(v->isFieldDirty(24));

  // A current result applies both products and settles the fields both read.
  v->update(false, false);  // requests again (24 is still dirty)
  ASSERT_TRUE(v->preparationInFlight());
  pending = manager.takePending();
  ASSERT_EQ(pending.size(), 1u);
  result.contentVersion = v->contentVersion();
  result.sequence = pending[0].sequence;
  PreparedResult old = result;
  manager.advanceGeneration();  // a result of the previous generation is not applied
  manager.deliver({old});
  EXPECT_EQ(r.layerStylesCalls, 1);
  v->update(false, false);
  pending = manager.takePending();
  ASSERT_EQ(pending.size(), 1u);
  result.sequence = pending[0].sequence;
  result.contentVersion = v->contentVersion();
  result.generation = manager.generation();
  manager.deliver({result});
  EXPECT_EQ(r.layerStylesCalls, 2);
  EXPECT_EQ(r.layerFiltersCalls, 2);
  EXPECT_FALSE(v->isFieldDirty(24));
  EXPECT_TRUE(v->isFieldDirty(21));  // contents still owe it
  // A result of an earlier request does nothing at all.
  PreparedResult earlier = result;
  earlier.sequence -= 1;
  manager.deliver({earlier});
  EXPECT_EQ(r.layerStylesCalls, 2);
  // Contents rebuilt for 21 settle it; 24 rebuilt by contents alone waits for styles and filters.
  v->markDirty({24});
  v->completeFields({21, 24});
  EXPECT_FALSE(v->isFieldDirty(21));
  EXPECT_TRUE(v->isFieldDirty(24));

  // Paints of type 5 or 7 are never prepared off the main thread.
  auto image = std::make_shared<Schema::Paint>();
  image->set_type(Schema::PaintType(5));
  EXPECT_FALSE(v->requestContentPreparation({image}, {}));
  // A tracked node builds synchronously and abandons what was in flight.
  auto solid = std::make_shared<Schema::Paint>();
  solid->set_type(Schema::PaintType(0));
  ASSERT_TRUE(v->requestContentPreparation({solid}, {}));
  const uint64_t sequence = v->requestSequence();
  RenderTaskController::instance().track(rect->nodeId());
  EXPECT_FALSE(v->requestPreparation(kPrepareContents));
  EXPECT_FALSE(v->preparationInFlight());
  EXPECT_EQ(v->requestSequence(), sequence + 1);
  EXPECT_FALSE(v->clearInFlightIf(sequence));
}

TEST(NodeView, BoundsOfUnclippedFramesAndTheirAncestors) {
  ViewFixture f;
  // Frame 10 (does not clip) > frame 11 (clips) > frame 12 (does not clip) > rectangle 13.
  dataproc::NodePtr outer = f.shape(10, 4, 2, 0, 0, 100, 100);
  dataproc::NodePtr clipped = f.shape(11, 4, 10, 0, 0, 50, 50);
  dataproc::NodePtr inner = f.shape(12, 4, 11, 0, 0, 20, 20);
  dataproc::NodePtr leaf = f.shape(13, 10, 12, 30, 5, 10, 10);
  outer->ownProperty()->set(40, 1);
  inner->ownProperty()->set(40, 1);
  auto vo = f.view(outer), vc = f.view(clipped), vi = f.view(inner), vl = f.view(leaf);
  vo->addSubview(vc);
  vc->addSubview(vi);
  vi->addSubview(vl);
  vo->update(true, true);
  EXPECT_EQ(vi->bounds().right, 40);  // the child's corner at x = 30 + 10
  EXPECT_EQ(vc->bounds().right, 50);  // clipping: its own box only
  EXPECT_EQ(vo->bounds().right, 100);

  placeBox(leaf, 200, -10, 10, 10);
  placeBox(outer, 0, 0, 300, 100);
  vl->updateBounds();
  vl->refreshAncestorBounds();
  EXPECT_EQ(vi->bounds().right, 210);
  EXPECT_EQ(vi->bounds().top, -10);
  EXPECT_EQ(vc->bounds().right, 50);   // skipped
  EXPECT_EQ(vo->bounds().right, 300);  // refreshed above the clipping frame

  // A frame with an independent 3D transform walks its subtree: a rectangle inside a group counts
  // through the group's transform; the flat form sees only the group's own box.
  dataproc::NodePtr stage = f.shape(40, 4, 2, 0, 0, 100, 100);
  stage->ownProperty()->set(40, 1);
  dataproc::NodePtr group = f.shape(41, 3, 40, 100, 100, 20, 20);
  dataproc::NodePtr inside = f.shape(42, 10, 41, 50, 0, 10, 10);
  auto vs = f.view(stage), vg = f.view(group), vn = f.view(inside);
  vs->addSubview(vg);
  vg->addSubview(vn);
  vs->update(true, true);
  EXPECT_EQ(vs->bounds().right, 120);  // flat: the group's box at (100, 100) + 20
  stage->ownProperty()->set(389, 1);
  vs->updateBounds();
  EXPECT_EQ(vs->bounds().right, 160);  // the rectangle at 100 + 50 + 10
  EXPECT_EQ(vs->bounds().bottom, 120);
  stage->ownProperty()->set(395, 1);  // flattened: back to the flat form
  vs->updateBounds();
  EXPECT_EQ(vs->bounds().right, 120);

  vexa::Matrix out;
  EXPECT_TRUE(vl->inverseTransform(vexa::Matrix(), out));
  EXPECT_FLOAT_EQ(out.getTranslateX(), -200);
  auto flat = std::make_shared<Schema::Matrix>();  // zero scale
  flat->set_m02(3);
  leaf->ownProperty()->set(12, entity::obtainGlobalEntityPools()->intern<Schema::Matrix>(12, flat));
  vl->updateBounds();
  EXPECT_FALSE(vl->inverseTransform(vexa::Matrix(), out));
}

}  // namespace
}  // namespace ui
