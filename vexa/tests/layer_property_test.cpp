#include "vexa/src/layers/layer_property.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vexa/src/core/rect.h"
#include "vexa/src/layers/layer.h"

namespace vexa {
namespace {

class TestProperty final : public LayerProperty {
 public:
  using LayerProperty::invalidateContent;
  using LayerProperty::invalidateTransform;
};

TEST(LayerPropertyTest, NotifiesEveryOwnerAndStopsAtMarkedLayers) {
  auto root = RootLayer::Make();
  auto parent = Layer::Make();
  auto a = Layer::Make();
  auto b = Layer::Make();
  root->addChild(parent);
  parent->addChild(a);
  parent->addChild(b);
  root->updateDirtyRegions();
  ASSERT_FALSE(root->dirtyDescendants());

  TestProperty nobody;
  nobody.invalidateTransform();
  nobody.invalidateContent();
  EXPECT_FALSE(root->dirtyDescendants());

  TestProperty shared;
  shared.attachToLayer(a.get());
  shared.attachToLayer(b.get());
  shared.invalidateTransform();
  EXPECT_TRUE(a->dirtyTransform());
  EXPECT_TRUE(b->dirtyTransform());
  EXPECT_FALSE(a->dirtyContent());
  EXPECT_TRUE(parent->dirtyDescendants());
  EXPECT_TRUE(root->dirtyDescendants());

  // Once detached, a layer is no longer marked; a content change marks the remaining owner.
  root->updateDirtyRegions();
  shared.detachFromLayer(a.get());
  shared.detachFromLayer(a.get());
  shared.invalidateContent();
  EXPECT_FALSE(a->dirtyContent());
  EXPECT_FALSE(a->dirtyDescendants());
  EXPECT_TRUE(b->dirtyContent());
  EXPECT_TRUE(b->dirtyContentBounds());
  EXPECT_TRUE(b->dirtyDescendants());
  EXPECT_TRUE(root->dirtyDescendants());
  EXPECT_EQ(shared.owners(), std::vector<Layer*>{b.get()});

  // Attached twice, one detach leaves one entry.
  shared.attachToLayer(a.get());
  shared.attachToLayer(a.get());
  shared.detachFromLayer(a.get());
  EXPECT_EQ(shared.owners(), (std::vector<Layer*>{b.get(), a.get()}));
}

TEST(SeparateOverlappingRectsTest, Cases) {
  struct Row {
    Rect a, b;
    Rect expectA, expectB;
  };
  const std::vector<Row> rows = {
      // Touching rectangles stay as they are.
      {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(0, 10, 10, 20), Rect::MakeLTRB(0, 0, 10, 10),
       Rect::MakeLTRB(0, 10, 10, 20)},
      // Identical: the empty top piece and the rectangle.
      {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(0, 0, 10, 0),
       Rect::MakeLTRB(0, 0, 10, 10)},
      // Equal waste: the top piece stays separate.
      {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(5, 5, 15, 15), Rect::MakeLTRB(0, 0, 10, 5),
       Rect::MakeLTRB(0, 5, 15, 15)},
  };
  for (const auto& row : rows) {
    Rect rects[2] = {row.a, row.b};
    SeparateOverlappingRects(rects, 2);
    EXPECT_EQ(rects[0], row.expectA);
    EXPECT_EQ(rects[1], row.expectB);
  }
}

TEST(SeparateOverlappingRectsTest, ResultsCoverTheInputsAndPairsDoNotOverlap) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 40);
  for (int trial = 0; trial < 300; ++trial) {
    const size_t count = 2 + trial % 5;
    std::vector<Rect> input;
    for (size_t i = 0; i < count; ++i) {
      int l = coordinate(random), t = coordinate(random), r = coordinate(random), b = coordinate(random);
      input.push_back(Rect::MakeLTRB(std::min(l, r), std::min(t, b), std::max(l, r) + 1, std::max(t, b) + 1));
    }
    auto output = input;
    SeparateOverlappingRects(output.data(), output.size());
    for (int y = 0; y <= 41; ++y) {
      for (int x = 0; x <= 41; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        bool in = false, out = false;
        for (const auto& r : input) in = in || r.contains(px, py);
        for (const auto& r : output) out = out || r.contains(px, py);
        ASSERT_TRUE(!in || out) << "trial " << trial << " misses (" << x << ", " << y << ")";
      }
    }
    if (count == 2) EXPECT_FALSE(output[0].intersects(output[1])) << "trial " << trial;
  }
}

}  // namespace
}  // namespace vexa
