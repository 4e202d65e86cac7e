// The recording view: setters record their values, subviews know their parent, the needs-update
// mark climbs to the root, and the layer hierarchy is rebuilt once per change of the subview list.
#include "render/src/view/view.h"

#include <gtest/gtest.h>

namespace render {
namespace {

TEST(RenderView, RecordsSettersAndKeepsTheTree) {
  auto root = std::make_shared<View>("root");
  auto mid = std::make_shared<View>("mid");
  auto leaf = std::make_shared<View>("leaf");
  root->addSubview(mid);
  mid->addSubview(leaf);
  EXPECT_EQ(leaf->parent(), mid);
  EXPECT_EQ(root->subviews().size(), 1u);

  EXPECT_FALSE(leaf->isShown());
  leaf->setHidden(false);
  leaf->setAlpha(0.5f);
  leaf->setBlendMode(vexa::BlendMode::Multiply);
  EXPECT_TRUE(leaf->isShown());
  EXPECT_FLOAT_EQ(leaf->recording().alpha, 0.5f);
  EXPECT_EQ(leaf->recording().blendMode, vexa::BlendMode::Multiply);
  EXPECT_EQ(leaf->recording().hiddenCalls, 1);

  leaf->markNeedsUpdate(true);
  EXPECT_TRUE(mid->needsUpdate());
  EXPECT_TRUE(root->needsUpdate());
  leaf->markNeedsUpdate(false);
  EXPECT_FALSE(leaf->needsUpdate());
  EXPECT_TRUE(root->needsUpdate());

  // Moving the leaf to the root flags both lists.
  mid->update(true, true);
  EXPECT_TRUE(mid->layerHierarchyDirty());
  root->addSubview(leaf);
  EXPECT_EQ(leaf->parent(), root);
  EXPECT_TRUE(mid->subviews().empty());
  EXPECT_EQ(root->subviews().size(), 2u);
  root->addSubview(root);  // a view is never its own subview
  EXPECT_EQ(root->subviews().size(), 2u);
}

}  // namespace
}  // namespace render
