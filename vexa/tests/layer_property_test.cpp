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
  using LayerProperty::invalidate;
  using LayerProperty::invalidateContent;
};

TEST(LayerPropertyTest, NotifiesEveryOwnerAndStopsAtMarkedLayers) {
  RootLayer root;
  Layer parent;
  Layer a;
  Layer b;
  parent.setParent(&root);
  a.setParent(&parent);
  b.setParent(&parent);
  for (Layer* layer : {static_cast<Layer*>(&root), &parent, &a, &b}) layer->setRoot(&root);

  TestProperty nobody;
  nobody.invalidate();
  nobody.invalidateContent();
  EXPECT_FALSE(root.needsRedraw());

  TestProperty shared;
  shared.attachToLayer(&a);
  shared.attachToLayer(&b);
  shared.invalidate();
  EXPECT_EQ(a.dirtyFlags(), Layer::kDirty);
  EXPECT_EQ(b.dirtyFlags(), Layer::kDirty);
  EXPECT_EQ(parent.dirtyFlags(), Layer::kDirty);
  EXPECT_EQ(root.dirtyFlags(), Layer::kDirty);
  EXPECT_TRUE(root.needsRedraw());

  // A marked layer stops the walk: the root is not told again.
  root.clearRedraw();
  b.clearDirtyFlags();
  b.setRoot(nullptr);
  shared.detachFromLayer(&a);
  shared.invalidateContent();
  EXPECT_EQ(b.dirtyFlags(), Layer::kContentDirty | Layer::kContourDirty | Layer::kDirty);
  EXPECT_FALSE(root.needsRedraw());
  EXPECT_EQ(shared.owners(), std::vector<Layer*>{&b});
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
