#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/layer_content.h"
#include "vexa/src/gpu/layer_recorder.h"
#include "vexa/src/layers/image_layer.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_filter.h"
#include "vexa/src/layers/layer_style.h"
#include "vexa/src/layers/region_transformer.h"
#include "vexa/tests/test_fill_layer.h"

namespace vexa {
namespace {

using RectLayer = TestFillLayer;

// A style whose output reaches `outset` beyond the content.
class OutsetStyle final : public LayerStyle {
 public:
  OutsetStyle(float outset, int contentSource, uint32_t flags = 0)
      : outset_(outset), contentSource_(contentSource), flags_(flags) {}
  int32_t type() const override { return 2; }
  LayerStylePosition position() const override { return LayerStylePosition::Below; }
  Rect filterBounds(const Rect& bounds, float scale) const override {
    return bounds.makeOutset(outset_ * scale, outset_ * scale);
  }
  int32_t contentSourceType() const override { return contentSource_; }
  uint32_t extraSourceFlags() const override { return flags_; }
  Rect backgroundFilterBounds(const Rect& area, float scale) const override {
    return area.makeOutset(outset_ * scale, outset_ * scale);
  }
  void draw(Canvas*, const StyleDrawSource&, float, BlendMode) override {}

 private:
  float outset_;
  int contentSource_;
  uint32_t flags_;
};

class OutsetFilter final : public LayerFilter {
 public:
  explicit OutsetFilter(float outset) : outset_(outset) {}
  Rect filterBounds(const Rect& rect, float scale, bool) override {
    return rect.makeOutset(outset_ * scale, outset_ * scale);
  }

 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float) override { return nullptr; }

 private:
  float outset_;
};

struct DirtyBits {
  bool content, contentBounds, descendants, transform;
  bool operator==(const DirtyBits& o) const {
    return content == o.content && contentBounds == o.contentBounds && descendants == o.descendants &&
           transform == o.transform;
  }
};

DirtyBits Bits(const Layer& layer) {
  return {layer.dirtyContent(), layer.dirtyContentBounds(), layer.dirtyDescendants(), layer.dirtyTransform()};
}

// A root with the given layer below it and every mark cleared.
std::shared_ptr<RootLayer> Settled(const std::shared_ptr<Layer>& layer) {
  auto root = RootLayer::Make();
  root->addChild(layer);
  root->updateDirtyRegions();
  return root;
}

std::string CaptureErrors(const std::function<void()>& action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

TEST(LayerTest, SettersMarkOnlyRealChanges) {
  struct Case {
    const char* name;
    std::function<void(Layer&)> set;
    bool marks;  // whether the first call marks the layer
  };
  Matrix perspective = Matrix::MakeAll(1, 0, 0, 0, 1, 0, 0.001f, 0, 1);
  const std::vector<Case> cases = {
      {"alpha", [](Layer& l) { l.setAlpha(0.5f); }, true},
      {"same alpha", [](Layer& l) { l.setAlpha(1.0f); }, false},
      {"blend", [](Layer& l) { l.setBlendMode(BlendMode::Multiply); }, true},
      {"visible", [](Layer& l) { l.setVisible(false); }, true},
      {"same visible", [](Layer& l) { l.setVisible(true); }, false},
      {"edge aa", [](Layer& l) { l.setEdgeAntialiasing(false); }, true},
      {"pass through", [](Layer& l) { l.setPassThroughBackground(false); }, true},
      {"preserve3D", [](Layer& l) { l.setPreserve3D(true); }, true},
      {"mask type without mask", [](Layer& l) { l.setMaskType(2); }, false},
      {"matrix", [](Layer& l) { l.setMatrix(Matrix::MakeTrans(3, 4)); }, true},
      {"identity matrix", [](Layer& l) { l.setMatrix(Matrix::I()); }, false},
      {"perspective", [&](Layer& l) { l.setMatrix(perspective); }, true},
      {"position",
       [](Layer& l) {
         l.setPosition({0, 0});
       },
       false},
      {"moved",
       [](Layer& l) {
         l.setPosition({5, 0});
       },
       true},
      {"scroll", [](Layer& l) { l.setScrollRect(Rect::MakeLTRB(0, 0, 5, 5)); }, true},
      {"empty scroll", [](Layer& l) { l.setScrollRect(Rect::MakeEmpty()); }, false},
      {"no filters", [](Layer& l) { l.setFilters({}); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = Layer::Make();
    auto root = Settled(layer);
    c.set(*layer);
    EXPECT_EQ(layer->dirtyTransform(), c.marks);
    EXPECT_EQ(root->dirtyDescendants(), c.marks);
    EXPECT_FALSE(layer->dirtyContent());
    root->updateDirtyRegions();
    c.set(*layer);  // the second call finds the value stored
    EXPECT_FALSE(layer->dirtyTransform());
    EXPECT_FALSE(root->dirtyDescendants());
  }
}

TEST(LayerTest, MatricesPositionAndScrollRect) {
  auto layer = Layer::Make();
  layer->setMatrix(Matrix::MakeAll(2, 0, 7, 0, 3, 8, 0.5f, 0.25f, 1));
  EXPECT_EQ(layer->matrix3D().getRowColumn(3, 0), 0.5f);
  EXPECT_EQ(layer->matrix3D().getRowColumn(3, 1), 0.25f);
  EXPECT_TRUE(layer->matrixIs2D());
  EXPECT_EQ(layer->matrix().getType() & Matrix::PerspectiveMask, 0u);
  EXPECT_EQ(layer->matrix().getTranslateX(), 7);

  for (float zx : {0.0001f, 0.001f}) {
    Matrix3D m;
    m.setRowColumn(0, 2, zx);
    m.setRowColumn(1, 2, zx);
    layer->setMatrix3D(m);
    EXPECT_EQ(layer->matrixIs2D(), zx < 0.0005f) << zx;
  }
  EXPECT_EQ(layer->matrix(), Matrix::I());

  // A 3D position moves the mapped origin.
  Matrix3D rotated;
  rotated.preRotate(0, 1, 0, 30);
  rotated.setRowColumn(3, 2, -0.002f);
  layer->setMatrix3D(rotated);
  layer->setPosition({40, 50});
  Point3 origin = layer->matrix3D().mapPoint(0, 0, 0);
  EXPECT_NEAR(origin.x, 40, 1e-3);
  EXPECT_NEAR(origin.y, 50, 1e-3);

  layer->setScrollRect(Rect::MakeLTRB(10, 20, 30, 40));
  ASSERT_NE(layer->scrollRect(), nullptr);
  auto scrolled = Layer::Make();
  scrolled->setScrollRect(Rect::MakeLTRB(10, 20, 30, 40));
  EXPECT_EQ(scrolled->getMatrixWithScrollRect().getTranslateX(), -10);
  EXPECT_EQ(scrolled->getMatrixWithScrollRect().getTranslateY(), -20);
  auto root = Settled(scrolled);
  scrolled->setScrollRect(Rect::MakeEmpty());
  EXPECT_EQ(scrolled->scrollRect(), nullptr);
  EXPECT_TRUE(scrolled->dirtyTransform());
}

TEST(LayerTest, InvalidationStopsAtMarkedAncestorsAndReachesMaskOwners) {
  auto top = Layer::Make();
  auto middle = Layer::Make();
  auto leaf = RectLayer::Make(Rect::MakeWH(10, 10));
  auto owner = Layer::Make();
  auto mask = Layer::Make();
  top->addChild(middle);
  middle->addChild(leaf);
  top->addChild(owner);
  top->addChild(mask);  // an active mask hangs under the same root as its owner
  owner->setMask(mask);
  auto root = Settled(top);
  for (Layer* l : std::vector<Layer*>{top.get(), middle.get(), leaf.get(), owner.get(), mask.get()}) {
    EXPECT_EQ(Bits(*l), (DirtyBits{false, false, false, false}));
  }

  leaf->setRect(Rect::MakeWH(20, 20));
  EXPECT_EQ(Bits(*leaf), (DirtyBits{true, true, true, false}));
  EXPECT_EQ(Bits(*middle), (DirtyBits{false, false, true, false}));
  EXPECT_EQ(Bits(*top), (DirtyBits{false, false, true, false}));
  // A second change finds the marks and stops at once.
  leaf->invalidateContent();
  EXPECT_EQ(Bits(*leaf), (DirtyBits{true, true, true, false}));

  // A mask change marks its owner's transform.
  mask->setAlpha(0.5f);
  EXPECT_TRUE(mask->dirtyTransform());
  EXPECT_TRUE(owner->dirtyTransform());
}

TEST(LayerTest, ContentIsRecordedOncePerChange) {
  auto layer = RectLayer::Make(Rect::MakeWH(5, 5));
  auto first = layer->getContent();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(layer->getContent(), first);
  EXPECT_EQ(layer->recordings(), 1);
  EXPECT_FALSE(layer->dirtyContent());
  EXPECT_TRUE(layer->dirtyContentBounds());
  layer->setRect(Rect::MakeWH(6, 6));
  layer->invalidateContent();
  auto second = layer->getContent();
  EXPECT_NE(second, first);
  EXPECT_EQ(layer->recordings(), 2);
  EXPECT_EQ(second->getBounds(), Rect::MakeWH(6, 6));
  EXPECT_EQ(Layer::Make()->getContent(), nullptr);
}

TEST(LayerTest, StylesAndFiltersAttachAndContourSwitchMarksContent) {
  auto layer = RectLayer::Make(Rect::MakeWH(5, 5));
  auto root = Settled(layer);
  auto contourA = std::make_shared<OutsetStyle>(1, 1);
  auto contourB = std::make_shared<OutsetStyle>(1, 1);
  auto plain = std::make_shared<OutsetStyle>(1, 0);
  layer->setLayerStyles({contourA, nullptr});
  EXPECT_EQ(layer->layerStyles().size(), 1u);
  EXPECT_EQ(contourA->owners(), std::vector<Layer*>{layer.get()});
  EXPECT_TRUE(layer->dirtyContent());
  root->updateDirtyRegions();
  layer->setLayerStyles({contourB});
  EXPECT_FALSE(layer->dirtyContent());
  EXPECT_TRUE(contourA->owners().empty());
  root->updateDirtyRegions();
  layer->setLayerStyles({plain});
  EXPECT_TRUE(layer->dirtyContent());

  auto filter = std::make_shared<OutsetFilter>(1);
  layer->setFilters({filter, filter});
  EXPECT_EQ(filter->owners().size(), 2u);
  layer.reset();
  root.reset();
  EXPECT_TRUE(filter->owners().empty());
  EXPECT_TRUE(plain->owners().empty());
}

TEST(LayerTest, MaskLinks) {
  auto a = Layer::Make();
  auto b = Layer::Make();
  auto mask = Layer::Make();
  b->setMask(mask);
  a->setMask(mask);
  EXPECT_EQ(b->mask(), nullptr);
  EXPECT_EQ(a->mask(), mask);
  EXPECT_EQ(mask->maskOwner(), a.get());
  a->setMaskType(3);
  EXPECT_EQ(a->maskType(), 3);
  a->setMask(nullptr);
  EXPECT_EQ(mask->maskOwner(), nullptr);
  a->setMask(a);
  EXPECT_EQ(a->mask(), nullptr);
}

// Links that would let a layer contain itself through child and mask links are refused and change
// nothing; without the refusal bounds and drawing would recurse without end.
TEST(LayerTest, RefusesCyclesThroughMasks) {
  struct Case {
    const char* name;
    std::function<bool(Layer& parent, Layer& child, const std::shared_ptr<Layer>& parentPtr,
                       const std::shared_ptr<Layer>& childPtr)>
        act;
    const char* message;
  };
  // parent has child below it in every case.
  const std::vector<Case> cases = {
      {"mask is the owner's parent",
       [](Layer&, Layer& child, const std::shared_ptr<Layer>& p, const std::shared_ptr<Layer>&) {
         child.setMask(p);
         return child.mask() != nullptr;
       },
       "setMask() The mask layer already contains the layer."},
      {"owner added under its own mask",
       [](Layer& parent, Layer&, const std::shared_ptr<Layer>&, const std::shared_ptr<Layer>&) {
         auto mask = Layer::Make();
         parent.setMask(mask);
         auto self = parent.shared();
         return mask->addChild(self);
       },
       "addChildAt() The child already contains the parent through a mask."},
      {"owner's mask parent set through setChildren",
       [](Layer& parent, Layer&, const std::shared_ptr<Layer>&, const std::shared_ptr<Layer>&) {
         auto mask = Layer::Make();
         parent.setMask(mask);
         mask->setChildren({parent.shared()});
         return mask->numChildren() != 0;
       },
       "setChildren() The child already contains the parent through a mask."},
      {"ancestor as child",
       [](Layer&, Layer& child, const std::shared_ptr<Layer>& p, const std::shared_ptr<Layer>&) {
         return child.addChild(p);
       },
       "addChildAt() The child is already a parent of the parent."},
      {"itself",
       [](Layer& parent, Layer&, const std::shared_ptr<Layer>& p, const std::shared_ptr<Layer>&) {
         return parent.addChildAt(p, 0);
       },
       "addChildAt() The child is the same as the parent."},
      {"root layer",
       [](Layer& parent, Layer&, const std::shared_ptr<Layer>&, const std::shared_ptr<Layer>&) {
         return parent.addChild(RootLayer::Make());
       },
       "A root layer cannot be added as a child to another layer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = Layer::Make();
    auto child = RectLayer::Make(Rect::MakeWH(4, 4));
    parent->addChild(child);
    bool linked = true;
    std::string errors = CaptureErrors([&] { linked = c.act(*parent, *child, parent, child); });
    EXPECT_FALSE(linked);
    EXPECT_EQ(errors, std::string(c.message) + "\n");
    EXPECT_EQ(child->parent(), parent.get());
    EXPECT_EQ(parent->parent(), nullptr);
    // Bounds terminate.
    EXPECT_EQ(parent->getBounds(), Rect::MakeWH(4, 4));
  }
}

TEST(LayerTreeTest, AddMoveAndRemove) {
  auto root = RootLayer::Make();
  auto parent = Layer::Make();
  auto other = Layer::Make();
  auto a = RectLayer::Make(Rect::MakeWH(10, 10));
  auto b = RectLayer::Make(Rect::MakeLTRB(20, 0, 30, 10));
  root->addChild(parent);
  root->addChild(other);
  parent->addChild(a);
  parent->addChild(b);
  root->updateDirtyRegions();
  EXPECT_EQ(a->root(), root.get());

  // Re-adding the last child changes nothing.
  EXPECT_TRUE(parent->addChild(b));
  EXPECT_FALSE(parent->dirtyDescendants());
  // Moving a child leaves its old bounds as a dirty rectangle.
  EXPECT_TRUE(parent->addChild(a));
  EXPECT_EQ(parent->children(), (std::vector<std::shared_ptr<Layer>>{b, a}));
  EXPECT_TRUE(a->dirtyTransform());
  EXPECT_EQ(root->dirtyRects(), std::vector<Rect>{Rect::MakeWH(10, 10)});
  root->updateDirtyRegions();

  // Taking a child from another parent marks both parents.
  EXPECT_TRUE(other->addChildAt(a, 99));
  EXPECT_EQ(a->parent(), other.get());
  EXPECT_TRUE(parent->dirtyDescendants());
  EXPECT_TRUE(other->dirtyDescendants());
  EXPECT_EQ(parent->children().size(), 1u);

  EXPECT_TRUE(other->setChildIndex(a, 99));
  std::string errors = CaptureErrors([&] {
    EXPECT_EQ(parent->removeChildAt(-1), nullptr);
    Layer::Make()->removeChildren(0, 5);
    EXPECT_FALSE(parent->replaceChild(a, Layer::Make()));
  });
  EXPECT_EQ(errors,
            "The supplied index is out of bounds.\n"
            "The supplied layer must be a child layer of the caller.\n");

  auto removed = other->removeChildAt(0);
  EXPECT_EQ(removed, a);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(a->root(), nullptr);

  auto c = Layer::Make();
  EXPECT_TRUE(parent->replaceChild(b, c));
  EXPECT_EQ(parent->children(), std::vector<std::shared_ptr<Layer>>{c});
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_EQ(c->root(), root.get());
}

TEST(LayerTreeTest, RemoveChildrenRanges) {
  struct Case {
    int begin, end;
    std::vector<int> kept;
  };
  const std::vector<Case> cases = {{1, 1, {0, 2, 3}}, {1, 99, {0}}, {0, -1, {}}, {2, 1, {0, 1, 2, 3}}};
  for (const auto& c : cases) {
    auto parent = Layer::Make();
    std::vector<std::shared_ptr<Layer>> kids;
    for (int i = 0; i < 4; ++i) {
      kids.push_back(Layer::Make());
      parent->addChild(kids.back());
    }
    parent->removeChildren(c.begin, c.end);
    std::vector<std::shared_ptr<Layer>> expected;
    for (int i : c.kept) expected.push_back(kids[i]);
    EXPECT_EQ(parent->children(), expected) << c.begin << ".." << c.end;
  }
}

TEST(LayerTreeTest, SetChildrenMarksOnlyMovedLayers) {
  struct Case {
    std::vector<int> before, after;  // indices into five layers
    std::vector<int> marked;
  };
  const std::vector<Case> cases = {
      {{1}, {0, 0, 1}, {0}},              // duplicates: first occurrence wins
      {{0, 1, 2}, {2, 1, 0}, {0, 1}},     // reversal keeps the last one in place
      {{0, 1, 2}, {0, 1, 2}, {}},         // unchanged
      {{0, 1, 2, 3}, {1, 2, 3, 0}, {0}},  // rotation moves one layer
      {{0, 1, 2}, {2, 4}, {0, 1, 4}},     // removed and added ones are marked
  };
  for (const auto& c : cases) {
    auto parent = Layer::Make();
    std::vector<std::shared_ptr<Layer>> layers;
    for (int i = 0; i < 5; ++i) layers.push_back(Layer::Make());
    std::vector<std::shared_ptr<Layer>> before, after;
    for (int i : c.before) before.push_back(layers[i]);
    for (int i : c.after) after.push_back(layers[i]);
    parent->setChildren(before);
    auto root = Settled(parent);
    parent->setChildren(after);
    std::vector<std::shared_ptr<Layer>> expected;
    for (int i : c.after) {
      if (std::find(expected.begin(), expected.end(), layers[i]) == expected.end()) {
        expected.push_back(layers[i]);
      }
    }
    EXPECT_EQ(parent->children(), expected);
    std::vector<int> marked;
    for (int i = 0; i < 5; ++i) {
      if (layers[i]->dirtyTransform()) marked.push_back(i);
      bool inList = std::find(expected.begin(), expected.end(), layers[i]) != expected.end();
      EXPECT_EQ(layers[i]->parent(), inList ? parent.get() : nullptr);
      EXPECT_EQ(layers[i]->root(), inList ? root.get() : nullptr);
    }
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(parent->dirtyDescendants(), !c.marked.empty());
  }
}

// Random operations keep parent, root and mask-owner links consistent; refused ones change nothing.
TEST(LayerTreeTest, RandomOperationsKeepLinksConsistent) {
  std::mt19937 random(28);
  auto root = RootLayer::Make();
  std::vector<std::shared_ptr<Layer>> layers;
  for (int i = 0; i < 12; ++i) layers.push_back(RectLayer::Make(Rect::MakeXYWH(i * 3.0f, 0, 5, 5)));
  auto pick = [&]() { return layers[random() % layers.size()]; };
  testing::internal::CaptureStderr();
  for (int step = 0; step < 3000; ++step) {
    auto a = pick();
    auto b = pick();
    switch (random() % 7) {
      case 0:
        a->addChild(b);
        break;
      case 1:
        a->addChildAt(b, static_cast<int>(random() % 4) - 1);
        break;
      case 2:
        a->setMask(random() % 3 == 0 ? nullptr : b);
        break;
      case 3:
        a->removeFromParent();
        break;
      case 4:
        a->setChildren({b, pick(), pick()});
        break;
      case 5:
        root->addChild(a);
        break;
      case 6:
        if (!a->children().empty()) a->replaceChild(a->children()[0], b);
        break;
    }
    if (step % 50 == 0) root->updateDirtyRegions();
    // Invariants.
    std::function<void(Layer*, RootLayer*, int)> check = [&](Layer* layer, RootLayer* r, int depth) {
      ASSERT_LT(depth, 40);
      EXPECT_EQ(layer->root(), r);
      for (const auto& child : layer->children()) {
        EXPECT_EQ(child->parent(), layer);
        check(child.get(), r, depth + 1);
      }
      if (layer->mask() != nullptr) {
        EXPECT_EQ(layer->mask()->maskOwner(), layer);
        check(layer->mask().get(), layer->mask()->root(), depth + 1);
      }
    };
    check(root.get(), root.get(), 0);
    for (const auto& layer : layers) {
      if (layer->parent() == nullptr) check(layer.get(), nullptr, 0);
      if (layer->maskOwner() != nullptr) EXPECT_EQ(layer->maskOwner()->mask(), layer);
      layer->getBounds(nullptr, true);
    }
    if (HasFailure()) break;
  }
  testing::internal::GetCapturedStderr();
}

TEST(LayerTest, GroupOpacityDefaultAppliesToLaterLayers) {
  auto before = Layer::Make();
  Layer::SetDefaultGroupOpacity(true);
  auto after = Layer::Make();
  auto image = ImageLayer::Make();
  Layer::SetDefaultGroupOpacity(false);
  EXPECT_FALSE(before->groupOpacity());
  EXPECT_TRUE(after->groupOpacity());
  EXPECT_TRUE(image->groupOpacity());
  EXPECT_FALSE(Layer::Make()->groupOpacity());
}

TEST(ImageLayerTest, ContentIsOneRectangleOfTheImage) {
  auto layer = ImageLayer::Make();
  EXPECT_EQ(layer->type(), 1);
  EXPECT_EQ(layer->getContent(), nullptr);
  auto image = Image::MakeFrom(Bitmap(300, 200));
  ASSERT_NE(image, nullptr);
  auto root = Settled(layer);
  layer->setImage(image);
  EXPECT_TRUE(layer->dirtyContent());
  root->updateDirtyRegions();
  layer->setImage(image);
  EXPECT_FALSE(layer->dirtyContent());
  auto content = layer->getContent();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->getBounds(), Rect::MakeWH(300, 200));
  EXPECT_NE(content->getShader(), nullptr);
}

TEST(LayerBoundsTest, ScrollRectsMasksStylesAndFilters) {
  auto parent = Layer::Make();
  auto child = RectLayer::Make(Rect::MakeWH(100, 100));
  child->setScrollRect(Rect::MakeLTRB(10, 10, 60, 60));
  parent->addChild(child);
  EXPECT_EQ(parent->getBounds(), Rect::MakeWH(50, 50));
  EXPECT_EQ(child->getBounds(child.get()), Rect::MakeWH(100, 100));

  // A child that is also its parent's mask does not count.
  auto maskChild = RectLayer::Make(Rect::MakeWH(500, 500));
  parent->addChild(maskChild);
  parent->setMask(maskChild);
  EXPECT_EQ(parent->getBounds(), Rect::MakeWH(50, 50));

  // A masked child counts where the mask covers it; a mask that misses it removes it.
  auto masked = RectLayer::Make(Rect::MakeLTRB(0, 0, 80, 80));
  auto mask = RectLayer::Make(Rect::MakeLTRB(70, 70, 200, 200));
  masked->setMask(mask);
  auto holder = Layer::Make();
  holder->addChild(masked);
  EXPECT_EQ(holder->getBounds(), Rect::MakeLTRB(70, 70, 80, 80));
  mask->setRect(Rect::MakeLTRB(100, 100, 200, 200));
  EXPECT_TRUE(holder->getBounds().isEmpty());
  masked->setVisible(false);
  EXPECT_TRUE(holder->getBounds().isEmpty());

  auto styled = RectLayer::Make(Rect::MakeWH(10, 10));
  styled->setLayerStyles({std::make_shared<OutsetStyle>(10, 0)});
  styled->setFilters({std::make_shared<OutsetFilter>(5)});
  EXPECT_EQ(styled->getBounds(), Rect::MakeLTRB(-15, -15, 25, 25));
}

TEST(LayerBoundsTest, RelativeMatricesAndPreserve3D) {
  auto top = Layer::Make();
  auto parent = Layer::Make();
  auto child = Layer::Make();
  top->addChild(parent);
  parent->addChild(child);
  parent->setMatrix(Matrix::MakeScale(0, 1));
  child->setMatrix(Matrix::MakeTrans(3, 4));
  // Towards a target whose global matrix scales by 0, the identity.
  EXPECT_TRUE(child->getRelativeMatrix3D(parent.get()) == Matrix3D());
  auto grandChild = Layer::Make();
  child->addChild(grandChild);
  EXPECT_TRUE(top->getRelativeMatrix3D(child.get()) == Matrix3D());

  parent->setMatrix(Matrix::MakeTrans(1, 2));
  EXPECT_EQ(child->getRelativeMatrix(top.get()), Matrix::MakeTrans(4, 6));

  Matrix3D rotated;
  rotated.preRotate(0, 1, 0, 40);
  child->setMatrix3D(rotated);
  parent->setPreserve3D(true);
  EXPECT_NE(grandChild->getGlobalMatrix3D().getRowColumn(2, 0), 0);
  parent->setFilters({std::make_shared<OutsetFilter>(1)});
  Matrix3D flattened = grandChild->getGlobalMatrix3D();
  EXPECT_EQ(flattened.getRow(2), (std::array<float, 4>{0, 0, 1, 0}));
}

TEST(LayerBoundsTest, UntightBoundsAreCachedUntilAChange) {
  auto parent = Layer::Make();
  auto child = RectLayer::Make(Rect::MakeWH(10, 10));
  parent->addChild(child);
  auto root = Settled(parent);
  const int recorded = child->recordings();
  EXPECT_EQ(parent->getBounds(), Rect::MakeWH(10, 10));
  EXPECT_EQ(parent->getBounds(), Rect::MakeWH(10, 10));
  child->setRect(Rect::MakeWH(20, 20));
  EXPECT_EQ(parent->getBounds(), Rect::MakeWH(20, 20));
  EXPECT_EQ(child->recordings(), recorded + 1);
}

TEST(RootLayerTest, DirtyRectanglesMerge) {
  struct Case {
    const char* name;
    std::vector<Rect> input;
    std::vector<Rect> expected;
  };
  const std::vector<Case> cases = {
      {"overlapping merge at once",
       {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(0, 5, 10, 15)},
       {Rect::MakeLTRB(0, 0, 10, 15)}},
      {"far apart stay",
       {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(100, 0, 110, 10)},
       {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(100, 0, 110, 10)}},
      {"fourth forces the cheapest merge",
       {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(100, 0, 110, 10), Rect::MakeLTRB(12, 0, 22, 10),
        Rect::MakeLTRB(500, 500, 510, 510)},
       {Rect::MakeLTRB(0, 0, 22, 10), Rect::MakeLTRB(100, 0, 110, 10), Rect::MakeLTRB(500, 500, 510, 510)}},
      {"equal costs: earliest pair",
       {Rect::MakeLTRB(0, 0, 10, 10), Rect::MakeLTRB(20, 0, 30, 10), Rect::MakeLTRB(40, 0, 50, 10),
        Rect::MakeLTRB(60, 0, 70, 10)},
       {Rect::MakeLTRB(0, 0, 30, 10), Rect::MakeLTRB(40, 0, 50, 10), Rect::MakeLTRB(60, 0, 70, 10)}},
      {"empty and NaN ignored",
       {Rect::MakeEmpty(), Rect::MakeLTRB(NAN, 0, 5, 5), Rect::MakeLTRB(5, 5, 4, 9)},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = RootLayer::Make();
    for (const Rect& r : c.input) root->invalidateRect(r);
    EXPECT_EQ(root->dirtyRects(), c.expected);
  }
}

TEST(RootLayerTest, UpdateHandsOverChangesOnce) {
  auto root = RootLayer::Make();
  auto a = RectLayer::Make(Rect::MakeWH(10, 10));
  root->addChild(a);
  EXPECT_EQ(root->updateDirtyRegions(), std::vector<Rect>{Rect::MakeWH(10, 10)});
  EXPECT_TRUE(root->updateDirtyRegions().empty());

  // A move reports the old and the new place.
  a->setMatrix(Matrix::MakeTrans(100, 0));
  auto dirty = root->updateDirtyRegions();
  EXPECT_EQ(dirty, (std::vector<Rect>{Rect::MakeWH(10, 10), Rect::MakeLTRB(100, 0, 110, 10)}));
  EXPECT_EQ(a->renderBounds(), Rect::MakeLTRB(100, 0, 110, 10));

  // Hidden: the last bounds once, then nothing.
  a->setVisible(false);
  EXPECT_EQ(root->updateDirtyRegions(), std::vector<Rect>{Rect::MakeLTRB(100, 0, 110, 10)});
  EXPECT_TRUE(a->renderBounds().isEmpty());
  EXPECT_TRUE(root->updateDirtyRegions().empty());

  // Removing a layer leaves its bounds behind.
  a->setVisible(true);
  root->updateDirtyRegions();
  a->removeFromParent();
  EXPECT_EQ(root->updateDirtyRegions(), std::vector<Rect>{Rect::MakeLTRB(100, 0, 110, 10)});

  EXPECT_TRUE(root->invalidateBackground(Rect::MakeWH(5, 5), nullptr, 1, {Rect::MakeWH(2, 2)}));
  EXPECT_TRUE(root->dirtyRects().empty());
  EXPECT_FALSE(root->invalidateBackground(Rect::MakeWH(5, 5), nullptr, 1, {}));
}

TEST(RootLayerTest, RenderBoundsCarryScaleClipsStylesAndBackground) {
  auto root = RootLayer::Make();
  auto group = Layer::Make();
  group->setMatrix(Matrix::MakeScale(2, 2));
  group->setScrollRect(Rect::MakeLTRB(0, 0, 8, 8));
  auto leaf = RectLayer::Make(Rect::MakeWH(10, 10));
  leaf->setLayerStyles({std::make_shared<OutsetStyle>(1, 0)});
  group->addChild(leaf);
  root->addChild(group);
  root->updateDirtyRegions();
  EXPECT_EQ(*leaf->contentBounds(), Rect::MakeLTRB(0, 0, 16, 16));
  EXPECT_EQ(group->renderBounds(), Rect::MakeLTRB(0, 0, 16, 16));

  leaf->setBlendMode(BlendMode::Multiply);
  root->updateDirtyRegions();
  EXPECT_TRUE(leaf->readsBackground());
  EXPECT_TRUE(group->readsBackground());
  EXPECT_TRUE(root->readsBackground());
  leaf->setBlendMode(BlendMode::SrcOver);
  root->updateDirtyRegions();
  EXPECT_TRUE(leaf->readsBackground());

  // A background-reading style widens dirt that meets it by its reach.
  auto blurred = RectLayer::Make(Rect::MakeLTRB(200, 200, 300, 300));
  blurred->setLayerStyles({std::make_shared<OutsetStyle>(6, 0, LayerStyle::kBackgroundSource)});
  root->addChild(blurred);
  root->updateDirtyRegions();
  EXPECT_EQ(blurred->maxBackgroundOutset(), 6);
  EXPECT_EQ(root->maxBackgroundOutset(), 6);
  auto dot = RectLayer::Make(Rect::MakeLTRB(250, 250, 252, 252));
  root->addChildAt(dot, 0);  // below the blurred layer, which reads it
  auto dirty = root->updateDirtyRegions();
  Rect all = Rect::MakeEmpty();
  for (const Rect& r : dirty) all.join(r);
  EXPECT_EQ(all, Rect::MakeLTRB(244, 244, 258, 258));
}

TEST(LayerTest, BackgroundStyleQueries) {
  auto root = RootLayer::Make();
  auto group = Layer::Make();
  auto leaf = RectLayer::Make(Rect::MakeWH(10, 10));
  group->addChild(leaf);
  root->addChild(group);
  EXPECT_FALSE(root->hasBackgroundStyle());
  leaf->setLayerStyles({std::make_shared<OutsetStyle>(3, 0, LayerStyle::kBackgroundSource)});
  // Before an update the styles are asked; hidden layers count too.
  leaf->setVisible(false);
  EXPECT_TRUE(root->hasBackgroundStyle());
  EXPECT_TRUE(group->hasDescendantBackgroundStyle());
  leaf->setVisible(true);
  root->updateDirtyRegions();
  // After it, the measured outsets answer.
  EXPECT_TRUE(root->hasBackgroundStyle());
  EXPECT_EQ(root->maxBackgroundOutset(), 3);
  // A layer whose own marks are clear answers from its last outsets until the next update.
  leaf->setLayerStyles({});
  EXPECT_TRUE(root->hasBackgroundStyle());
  root->updateDirtyRegions();
  EXPECT_FALSE(root->hasBackgroundStyle());
}

TEST(RegionTransformerTest, StepsMergeAndMap) {
  // Two clips merge; disjoint clips empty everything.
  auto clips = RegionTransformer::MakeFromClip(
      Rect::MakeWH(10, 10), RegionTransformer::MakeFromClip(Rect::MakeLTRB(5, 5, 20, 20), nullptr));
  EXPECT_EQ(clips->outer(), nullptr);
  Rect r = Rect::MakeWH(100, 100);
  clips->transform(r);
  EXPECT_EQ(r, Rect::MakeLTRB(5, 5, 10, 10));
  auto disjoint = RegionTransformer::MakeFromClip(
      Rect::MakeWH(1, 1), RegionTransformer::MakeFromClip(Rect::MakeLTRB(5, 5, 6, 6), nullptr));
  r = Rect::MakeWH(100, 100);
  disjoint->transform(r);
  EXPECT_EQ(r, Rect::MakeEmpty());

  // Two matrices merge unless a clip lies between; the inner one applies first.
  auto matrices = RegionTransformer::MakeFromMatrix(
      Matrix::MakeTrans(1, 0), RegionTransformer::MakeFromMatrix(Matrix::MakeScale(2, 2), nullptr));
  EXPECT_EQ(matrices->outer(), nullptr);
  EXPECT_EQ(matrices->getMaxScale(), 2);
  r = Rect::MakeWH(1, 1);
  matrices->transform(r);
  EXPECT_EQ(r, Rect::MakeLTRB(2, 0, 4, 2));
  auto split = RegionTransformer::MakeFromMatrix(
      Matrix::MakeTrans(1, 0),
      RegionTransformer::MakeFromClip(Rect::MakeWH(3, 3),
                                      RegionTransformer::MakeFromMatrix(Matrix::MakeScale(2, 2), nullptr)));
  EXPECT_NE(split->outer(), nullptr);
  EXPECT_EQ(split->getMaxScale(), 2);

  // Identity matrices and empty lists add no step.
  std::vector<std::shared_ptr<LayerFilter>> noFilters;
  std::vector<std::shared_ptr<LayerStyle>> noStyles;
  EXPECT_EQ(RegionTransformer::MakeFromMatrix(Matrix::I(), clips), clips);
  EXPECT_EQ(RegionTransformer::MakeFrom3D(Matrix3D(), clips, true), clips);
  EXPECT_EQ(RegionTransformer::MakeFromFilters(noFilters, 1, clips), clips);
  EXPECT_EQ(RegionTransformer::MakeFromStyles(noStyles, 1, clips), clips);

  // Styles only grow the bounds.
  std::vector<std::shared_ptr<LayerStyle>> styles = {std::make_shared<OutsetStyle>(-3, 0),
                                                     std::make_shared<OutsetStyle>(2, 0)};
  r = Rect::MakeWH(10, 10);
  RegionTransformer::MakeFromStyles(styles, 1, nullptr)->transform(r);
  EXPECT_EQ(r, Rect::MakeLTRB(-2, -2, 12, 12));

  // A corner on or behind the viewer empties the rectangle.
  Matrix3D perspective;
  perspective.setRowColumn(3, 0, -0.1f);
  r = Rect::MakeWH(20, 5);
  RegionTransformer::MakeFrom3D(perspective, nullptr, true)->transform(r);
  EXPECT_EQ(r, Rect::MakeEmpty());
  // Mergeable 3D steps merge.
  Matrix3D shift;
  shift.postTranslate(1, 2, 3);
  auto merged =
      RegionTransformer::MakeFrom3D(shift, RegionTransformer::MakeFrom3D(shift, nullptr, true), true);
  EXPECT_EQ(merged->outer(), nullptr);
  r = Rect::MakeWH(1, 1);
  merged->transform(r);
  EXPECT_EQ(r, Rect::MakeLTRB(2, 4, 3, 5));
}

}  // namespace
}  // namespace vexa
