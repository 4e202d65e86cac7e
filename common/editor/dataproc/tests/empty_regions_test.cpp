#include "dataproc/src/placement/empty_regions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/shape_defaults.h"

namespace dataproc {
namespace {

using Fill = std::function<void(entity::SharedProperty&)>;

std::shared_ptr<const Schema::Vector> vec(float x, float y) {
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(x);
  v->set_y(y);
  return v;
}
std::shared_ptr<const Schema::Matrix> at(float x, float y) {
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  m->set_m02(x);
  m->set_m12(y);
  return m;
}

// A frame of the given size at (x, y) (visible, opaque, without paints unless `more` adds some).
Fill box(float x, float y, float w, float h, const Fill& more = nullptr) {
  return [=](entity::SharedProperty& p) {
    p.set_visible(true);
    p.set_opacity(1);
    p.set_size(vec(w, h));
    p.set_transform(at(x, y));
    if (more) more(p);
  };
}
void red(entity::SharedProperty& p) {
  p.set_fillPaints({entity::makeSolidPaint(1, 0, 0, 1)});
}

struct RegionTree : testing::TreeFixture {
  RegionTree() {
    add(1, 1);
    add(2, 2, 1, "A");
  }
  NodePtr node(uint32_t local, uint32_t type, uint32_t parent, const std::string& position,
               const Fill& fill) {
    NodePtr n = add(local, type, parent, position);
    fill(*n->ownProperty());
    return n;
  }
};

std::string text(const vexa::Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g %g %g %g)", r.left, r.top, r.right, r.bottom);
  return buf;
}

// Each case: a 200 x 200 frame (on the page at (1000, 500)) whose children and layout settings vary.
TEST(EmptyRegionsTest, RegionsAndKindsOfOneFrame) {
  struct Case {
    std::string name;
    Fill frame;
    std::vector<Fill> children;
    std::vector<std::string> rects;  // region rects, largest first
    std::vector<int> kinds;
    std::vector<float> ratios;
  };
  const Fill topHalf = box(0, 0, 200, 100, red);
  const std::vector<Case> cases{
      {"fixed frame, top half filled", {}, {topHalf}, {"(0 100 200 200)"}, {0}, {0.5f}},
      {"vertical stack, fixed height",
       [](entity::SharedProperty& p) { p.set_stackMode(Schema::StackMode(2)); },
       {topHalf},
       {"(0 100 200 200)"},
       {0},
       {0.5f}},
      {"vertical stack, hugging height",
       [](entity::SharedProperty& p) {
         p.set_stackMode(Schema::StackMode(2));
         p.set_stackPrimarySizing(Schema::StackSize(1));
       },
       {topHalf},
       {"(0 100 200 200)"},
       {1},
       {0.5f}},
      {"children without visible content",
       {},
       {box(0, 0, 200, 100),
        box(0, 100, 50, 50,
            [](entity::SharedProperty& p) {
              red(p);
              p.set_visible(false);
            }),
        box(10, 10, 50, 50,
            [](entity::SharedProperty& p) {
              red(p);
              p.set_opacity(0);
            })},
       {"(0 0 200 200)"},
       {0},
       {1.0f}},
      {"padding raises the minimum width",
       [](entity::SharedProperty& p) {
         p.set_stackHorizontalPadding(40);
         p.set_stackPaddingRight(10);
       },
       // Leaves a 70-wide column on the right of the content box (40..190): narrower than 80.
       {box(40, 0, 80, 200, red)},
       {},
       {},
       {}},
      // The middle band (0 60 200 140) lies half inside the right half: reported once, as the larger.
      {"a candidate half inside a larger one",
       {},
       {box(0, 0, 100, 60, red), box(0, 140, 100, 60, red)},
       {"(100 0 200 200)"},
       {0},
       {0.5f}},
      // Two separate free areas: both reported, largest first; the band touching neither the
      // top nor the bottom is balanced.
      {"two regions largest first",
       {},
       {box(0, 0, 200, 50, red), box(0, 110, 200, 20, red)},
       {"(0 130 200 200)", "(0 50 200 110)"},
       {0, 1},
       {0.35f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegionTree f;
    NodePtr frame = f.node(10, 4, 2, "A", box(1000, 500, 200, 200, c.frame));
    std::string position = "A";
    for (size_t i = 0; i < c.children.size(); ++i, position[0]++)
      f.node(20 + i, 4, 10, position, c.children[i]);
    auto result = analyze_container_empty_regions(f.tree, frame, 3);
    if (c.rects.empty()) {
      EXPECT_TRUE(result.empty());
      continue;
    }
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(sameId(result[0].containerId, frame->nodeId()));
    ASSERT_EQ(result[0].regions.size(), c.rects.size());
    for (size_t i = 0; i < c.rects.size(); ++i) {
      const LargeEmptyRegion& region = result[0].regions[i];
      EXPECT_EQ(text(region.rect), c.rects[i]);
      EXPECT_EQ(int(region.kind), c.kinds[i]);
      EXPECT_FLOAT_EQ(region.areaRatio, c.ratios[i]);
      vexa::Rect r = region.rect;
      EXPECT_EQ(text(region.absoluteRect),
                text(vexa::Rect::MakeLTRB(r.left + 1000, r.top + 500, r.right + 1000, r.bottom + 500)));
    }
  }
}

TEST(EmptyRegionsTest, WalkDepthAndContainerTypes) {
  RegionTree f;
  // page > group 10 > frame 11 > frame 12 > rectangle 13, all frames empty of visible content.
  f.node(10, 3, 2, "A", box(0, 0, 300, 300));
  f.node(11, 4, 10, "A", box(0, 0, 300, 300));
  f.node(12, 4, 11, "A", box(0, 0, 100, 100));
  f.node(13, 10, 12, "A", box(0, 0, 10, 10));
  NodePtr page = f.tree->getNodeImpl(testing::plainId(2));
  auto ids = [&](int depth) {
    std::vector<uint32_t> out;
    for (const auto& a : analyze_container_empty_regions(f.tree, page, depth))
      out.push_back(a.containerId->guid().localNumber());
    return out;
  };
  EXPECT_TRUE(ids(0).empty());
  EXPECT_TRUE(ids(-1).empty());
  EXPECT_TRUE(ids(2).empty());  // the page and the group are walked, not analysed
  EXPECT_EQ(ids(3), std::vector<uint32_t>{11});
  EXPECT_EQ(ids(4), (std::vector<uint32_t>{11, 12}));
  EXPECT_TRUE(analyze_container_empty_regions(nullptr, page, 3).empty());
  EXPECT_TRUE(analyze_container_empty_regions(f.tree, nullptr, 3).empty());
}

TEST(EmptyRegionsTest, DistributionGapsOfASpreadStack) {
  ContainerLayoutFacts facts;
  facts.spreadsHorizontally = true;
  const vexa::Rect box = vexa::Rect::MakeWH(1000, 100);
  // Three flow children 100 wide with gaps of 350 between them.
  facts.flowRects = {vexa::Rect::MakeXYWH(0, 0, 100, 100), vexa::Rect::MakeXYWH(450, 0, 100, 100),
                     vexa::Rect::MakeXYWH(900, 0, 100, 100)};
  auto regions = find_large_empty_regions(box, facts.flowRects, facts);
  ASSERT_EQ(regions.size(), 2u);
  for (const auto& region : regions)
    EXPECT_EQ(region.kind, EmptyRegionKind::DistributionGap) << text(region.rect);
  EXPECT_TRUE(
      lies_in_distribution_gap(vexa::Rect::MakeLTRB(100, 0, 450, 100), facts, LayoutAxis::Horizontal));
  EXPECT_FALSE(
      lies_in_distribution_gap(vexa::Rect::MakeLTRB(90, 0, 450, 100), facts, LayoutAxis::Horizontal));
  EXPECT_FALSE(lies_in_distribution_gap(vexa::Rect::MakeLTRB(100, 0, 450, 100), facts, LayoutAxis::Vertical));
  // With one flow child no region lies in a distribution gap.
  ContainerLayoutFacts single = facts;
  single.flowRects.resize(1);
  for (const auto& region : find_large_empty_regions(box, facts.flowRects, single))
    EXPECT_NE(region.kind, EmptyRegionKind::DistributionGap);
}

TEST(EmptyRegionsTest, GridMergesCloseLinesAndFallsBackForManyCells) {
  ContainerLayoutFacts facts;
  const vexa::Rect box = vexa::Rect::MakeWH(400, 400);
  // Two obstacles whose edges differ by less than 0.01 share a grid line: the free area is one
  // region, not split by a sliver.
  auto merged = find_large_empty_regions(
      box, {vexa::Rect::MakeLTRB(0, 0, 200, 200), vexa::Rect::MakeLTRB(200.005f, 0, 400, 200)}, facts);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(text(merged[0].rect), "(0 200 400 400)");
  // 200 thin obstacles along the top make more than 16384 cells: the 128 x 128 grid still finds
  // the free bottom half.
  std::vector<vexa::Rect> many;
  for (int i = 0; i < 200; ++i) many.push_back(vexa::Rect::MakeXYWH(i * 2.0f, i * 0.9f, 1.0f, 10));
  auto fallback = find_large_empty_regions(box, many, facts);
  ASSERT_FALSE(fallback.empty());
  EXPECT_EQ(fallback[0].rect.bottom, 400);
  EXPECT_EQ(fallback[0].rect.left, 0);
  EXPECT_GE(fallback[0].rect.top, 189.0f);
  EXPECT_LE(fallback[0].rect.top, 200.0f);
  // An empty box has no regions.
  EXPECT_TRUE(find_large_empty_regions(vexa::Rect::MakeWH(0, 100), {}, facts).empty());
}

}  // namespace
}  // namespace dataproc
