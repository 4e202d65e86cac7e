// Which paint lists of a node count as the page's colour sources, and how a colour goes back as
// a paint.
#include "behavior/src/page_colors_collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataproc/tests/support/tree_fixture.h"
#include "entity/src/nodes/shape_defaults.h"

namespace behavior {
namespace {

using dataproc::testing::plainId;

constexpr uint32_t kRectangle = 10;
constexpr uint32_t kText = 13;

std::string colorName(const std::shared_ptr<Schema::Paint>& paint) {
  auto c = paint->color();
  if (c->r() == 1 && c->g() == 0 && c->b() == 0) return "red";
  if (c->r() == 0 && c->g() == 0 && c->b() == 1) return "blue";
  if (c->r() == 0 && c->g() == 1 && c->b() == 0) return "green";
  if (c->r() == 1 && c->g() == 1 && c->b() == 0) return "yellow";
  if (c->r() == 1 && c->g() == 0 && c->b() == 1) return "magenta";
  if (c->r() == 1 && c->g() == 1 && c->b() == 1) return "white";
  return "black";
}

uint32_t paints(std::vector<std::array<float, 3>> colors) {
  std::vector<std::shared_ptr<Schema::Paint>> list;
  for (auto [r, g, b] : colors) list.push_back(entity::makeSolidPaint(r, g, b, 1));
  return dataproc::testing::enginePools()->internAny(21, std::any(list));
}

uint32_t styleRef(uint32_t local) {
  auto ref = std::make_shared<Schema::StyleId>();
  ref->set_guid(std::make_shared<Schema::GUID>(entity::makeGuid(dataproc::testing::kSession, local)));
  return dataproc::testing::enginePools()->internAny(19, std::any(ref));
}

std::shared_ptr<Schema::NodeChange> runStyle(uint32_t id, uint32_t field, uint32_t word) {
  auto entry = std::make_shared<Schema::NodeChange>();
  entry->set(88, id);
  entry->set(field, word);
  return entry;
}

void setText(const dataproc::NodePtr& node, std::vector<uint32_t> ids,
             std::vector<std::shared_ptr<Schema::NodeChange>> table) {
  auto data = std::make_shared<Schema::TextData>();
  data->set_characters(std::string(ids.size(), 'x'));
  data->set_characterStyleIDs(ids);
  data->set_styleOverrideTable(table);
  node->ownProperty()->set(42, dataproc::testing::enginePools()->internAny(42, std::any(data)));
}

// Each record as "field:colours".
std::string records(const std::vector<PaintUsage>& usages) {
  std::string out;
  for (const PaintUsage& u : usages) {
    out += std::to_string(u.paintsField) + ":";
    for (const auto& p : u.paints) out += colorName(p) + ",";
    out += " ";
    EXPECT_EQ(u.paintIndex, -1);
  }
  return out;
}

TEST(PageColorsCollection, FillsStrokesAndTextRuns) {
  dataproc::testing::TreeFixture f;
  f.add(1, 1);
  f.add(2, 2, 1, "A");
  auto rect = f.add(10, kRectangle, 2, "A");
  rect->ownProperty()->set(21, paints({{1, 0, 0}}));
  rect->ownProperty()->set(22, paints({{0, 0, 1}}));
  auto style = f.add(30, kRectangle, 2, "B");
  style->ownProperty()->set(76, 1);
  style->ownProperty()->set(21, paints({{0, 1, 0}}));
  auto notStyle = f.add(31, kRectangle, 2, "C");
  notStyle->ownProperty()->set(21, paints({{0, 0, 1}}));

  auto text = f.add(20, kText, 2, "D");
  text->ownProperty()->set(21, paints({{0, 0, 0}}));
  text->ownProperty()->set(22, paints({{1, 1, 1}}));
  setText(
      text, {0, 5, 0, 7, 5, 8},
      {runStyle(5, 21, paints({{1, 1, 0}})), runStyle(7, 19, styleRef(30)), runStyle(8, 19, styleRef(31))});
  // Runs whose fill style is missing from the document fall back to their own paints.
  auto fallback = f.add(21, kText, 2, "E");
  auto entry = runStyle(9, 19, styleRef(99));
  entry->set(21, paints({{1, 0, 1}}));
  setText(fallback, {0, 9}, {entry});
  // One style id only: the node's fills.
  auto plain = f.add(22, kText, 2, "F");
  plain->ownProperty()->set(21, paints({{1, 0, 0}}));
  setText(plain, {0, 0}, {});

  PageColorsCollection collection(f.tree);
  struct Case {
    uint32_t node;
    const char* records;
  };
  for (const Case& c : {Case{10, "21:red, 22:blue, "}, Case{30, "21:green, "},
                        // Strokes, then ids 0, 5 and 7; id 8 names a node that is not a style.
                        Case{20, "22:white, 21:black, 21:yellow, 21:green, "}, Case{21, "21:magenta, "},
                        Case{22, "21:red, "}}) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(records(collection.collectNodePaints(f.tree->getNodeImpl(plainId(c.node)))), c.records);
  }
  EXPECT_TRUE(collection.collectNodePaints(nullptr).empty());
}

TEST(PageColorsCollection, CollectedColourAsPaint) {
  auto paint = PageColorsCollection::makeSolidPaint({1, 0, 0, 0.5f});
  EXPECT_EQ(uint32_t(*paint->type()), 0u);
  EXPECT_EQ(uint32_t(*paint->blendMode()), 1u);
  EXPECT_TRUE(*paint->visible());
  EXPECT_EQ(*paint->opacity(), 0.5f);
  EXPECT_EQ(paint->color()->r(), 1.0f);
  EXPECT_EQ(paint->color()->g(), 0.0f);
  EXPECT_EQ(paint->color()->a(), 1.0f);
}

}  // namespace
}  // namespace behavior
