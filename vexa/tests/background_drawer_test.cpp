#include "vexa/src/layers/background_drawer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/layers/background_capture.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_style.h"
#include "vexa/src/layers/layer_style_source.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

// A background-reading style that remembers the background image of every draw.
class RecordingStyle final : public LayerStyle {
 public:
  int32_t type() const override { return 1; }
  LayerStylePosition position() const override { return LayerStylePosition::Below; }
  Rect filterBounds(const Rect& bounds, float) const override { return bounds; }
  uint32_t extraSourceFlags() const override { return kBackgroundSource; }
  void draw(Canvas*, const StyleDrawSource& source, float, BlendMode) override {
    backgrounds.push_back(source.extraSources.empty() ? nullptr : source.extraSources[0]->image);
  }
  std::vector<std::shared_ptr<Image>> backgrounds;
};

std::shared_ptr<Image> SmallImage() {
  Bitmap bitmap(4, 4);
  return Image::MakeFrom(bitmap);
}

// The k-th draw of a layer-style pair in one replay gets the k-th snapshot; once they are used up
// the style draws nothing, and a new replay drawer starts again from the first.
TEST(BackgroundDrawerTest, ReplayConsumesSnapshotsInOrder) {
  auto layer = TestFillLayer::Make(Rect::MakeWH(4, 4));
  auto style = std::make_shared<RecordingStyle>();
  LayerStyleSource source;
  source.contentScale = 1;
  source.entries[0] = LayerStyleSource::Entry();
  source.entries[0]->content =
      std::make_shared<StyleSourceImage>(StyleSourceImage::Content, SmallImage(), Point{});
  BackgroundCache cache;
  auto first = SmallImage();
  auto second = SmallImage();
  cache.snapshots[MakeLayerStyleKey(layer.get(), style.get())] = {{first, {}}, {second, {}}};
  PictureRecorder recorder;
  Canvas* canvas = recorder.beginRecording();
  LayerDrawParams params;
  {
    BackgroundReplayDrawer replay(&cache, false);
    for (int i = 0; i < 3; ++i)
      replay.drawBackgroundStyle(params, canvas, layer.get(), 1, style.get(), &source);
  }
  ASSERT_EQ(style->backgrounds.size(), 2u);
  EXPECT_EQ(style->backgrounds[0], first);
  EXPECT_EQ(style->backgrounds[1], second);
  BackgroundReplayDrawer again(&cache, false);
  again.drawBackgroundStyle(params, canvas, layer.get(), 1, style.get(), &source);
  ASSERT_EQ(style->backgrounds.size(), 3u);
  EXPECT_EQ(style->backgrounds[2], first);
  // A source at a degenerate scale, or without the entry the style reads, draws nothing.
  source.contentScale = 1.0f / 4096;
  again.drawBackgroundStyle(params, canvas, layer.get(), 1, style.get(), &source);
  source.contentScale = 1;
  style->setExcludeChildEffects(true);
  again.drawBackgroundStyle(params, canvas, layer.get(), 1, style.get(), &source);
  EXPECT_EQ(style->backgrounds.size(), 3u);
}

// The default drawer does nothing and keeps every child drawable.
TEST(BackgroundDrawerTest, DefaultDrawerDoesNothing) {
  BackgroundDrawer* drawer = BackgroundDrawer::Default();
  EXPECT_EQ(drawer, BackgroundDrawer::Default());
  auto parent = Layer::Make();
  EXPECT_EQ(drawer->lastChildToDraw(parent.get(), nullptr, 1), -1);
  for (int i = 0; i < 5; ++i) parent->addChild(Layer::Make());
  EXPECT_EQ(drawer->lastChildToDraw(parent.get(), nullptr, 1), 4);
  EXPECT_FALSE(drawer->needsBackground(parent.get()));
  EXPECT_EQ(drawer->asCaptureDrawer(), nullptr);
  EXPECT_EQ(drawer->captureRegions(), nullptr);
  EXPECT_FALSE(drawer->shouldKeepStyleSource(parent.get()));
  auto source = std::make_unique<LayerStyleSource>();
  EXPECT_EQ(drawer->keepStyleSource(parent.get(), source), nullptr);
  EXPECT_EQ(source, nullptr);
}

// The capture pass draws the children up to the last one that reads the background; siblings
// before it completely.
TEST(BackgroundDrawerTest, CaptureDrawsOnlyWhatLiesBeneath) {
  auto parent = Layer::Make();
  std::vector<std::shared_ptr<Layer>> children;
  for (int i = 0; i < 5; ++i) {
    children.push_back(TestFillLayer::Make(Rect::MakeWH(10, 10)));
    parent->addChild(children.back());
  }
  BackgroundCache cache;
  BackgroundCaptureDrawer drawer(&cache, nullptr);
  EXPECT_EQ(drawer.lastChildToDraw(parent.get(), nullptr, 1), -1);
  children[1]->setLayerStyles({std::make_shared<RecordingStyle>()});
  EXPECT_EQ(drawer.lastChildToDraw(parent.get(), nullptr, 1), 1);
  EXPECT_TRUE(drawer.needsBackground(parent.get()));
  EXPECT_FALSE(drawer.needsBackground(children[1].get()));
  drawer.beginFullSubtree();
  EXPECT_EQ(drawer.lastChildToDraw(parent.get(), nullptr, 1), 4);
  drawer.endFullSubtree();
  EXPECT_EQ(drawer.lastChildToDraw(parent.get(), nullptr, 1), 1);
  EXPECT_TRUE(drawer.shouldKeepStyleSource(parent.get()));
}

// Regions that cover at least half their union let style clip rectangles be kept.
TEST(BackgroundDrawerTest, RegionsCoverTheirUnion) {
  struct Row {
    std::vector<Rect> regions;
    bool cover;
  };
  const std::vector<Row> rows = {
      {{Rect::MakeWH(100, 100), Rect::MakeLTRB(10, 10, 20, 20)}, true},
      {{Rect::MakeWH(10, 10), Rect::MakeLTRB(90, 90, 100, 100)}, false},
      {{}, true},
  };
  for (const auto& row : rows) {
    BackgroundCache cache;
    cache.setDeviceRegions(row.regions);
    EXPECT_EQ(cache.regionsCoverUnion, row.cover);
  }
}

// The background surface keeps to 2046 pixels a side (the texture limit of this GPU is larger),
// scaling the capture down.
TEST(BackgroundDrawerTest, BackgroundTargetsKeepToTheTextureLimit) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto target =
      SurfaceBackgroundTarget::Make(scope.context(), Rect::MakeWH(4092, 100), 0, 0, Matrix::I(), nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_FLOAT_EQ(target->scale, 0.5f);
  EXPECT_EQ(target->makeSnapshot()->width(), 2046);
  auto small = SurfaceBackgroundTarget::Make(scope.context(), Rect::MakeLTRB(10, 10, 50, 30), 4, 4,
                                             Matrix::I(), nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_FLOAT_EQ(small->scale, 1);
  EXPECT_EQ(small->bounds, Rect::MakeLTRB(6, 6, 54, 34));
  EXPECT_EQ(SurfaceBackgroundTarget::Make(scope.context(), Rect::MakeEmpty(), 0, 0, Matrix::I(), nullptr),
            nullptr);
}

}  // namespace
}  // namespace vexa
