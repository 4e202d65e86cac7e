#include "dataproc/src/channels/blob_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tests/log_capture.h"
#include "schema/tests/support/memory_pools.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using namespace Schema;
using BytesPtr = std::shared_ptr<std::vector<uint8_t>>;

std::shared_ptr<Blob> blobOf(std::vector<uint8_t> bytes) {
  auto b = std::make_shared<Blob>();
  b->set_bytes(bytes);
  return b;
}

std::shared_ptr<Glyph> glyph(uint32_t index) {
  auto g = std::make_shared<Glyph>();
  g->set_commandsBlobIndex(index);
  return g;
}

std::shared_ptr<TextData> textWith(uint32_t index) {
  auto t = std::make_shared<TextData>();
  t->set_glyphs({glyph(index)});
  return t;
}

// A variable value whose text sits one variable-data level down, inside the given member.
std::shared_ptr<VariableData> variableWithText(uint32_t index, bool inMap) {
  auto inner = std::make_shared<VariableData>();
  auto innerValue = std::make_shared<VariableAnyValue>();
  innerValue->set_field10(textWith(index));
  inner->set_value(innerValue);
  auto value = std::make_shared<VariableAnyValue>();
  if (inMap) {
    auto entry = std::make_shared<VariableMapValue>();
    entry->set_field2(inner);
    auto map = std::make_shared<VariableMap>();
    map->set_field1({entry});
    value->set_field7(map);
  } else {
    auto expression = std::make_shared<Expression>();
    expression->set_arguments({inner});
    value->set_expression(expression);
  }
  auto outer = std::make_shared<VariableData>();
  outer->set_value(value);
  return outer;
}

BytesPtr glyphBytes(const std::shared_ptr<TextData>& t) {
  return t && t->glyphs() && !t->glyphs()->empty() ? t->glyphs()->at(0)->commandsBlob() : nullptr;
}

BytesPtr variableBytes(const std::shared_ptr<VariableData>& d, bool inMap) {
  auto value = d ? d->value() : nullptr;
  if (!value) return nullptr;
  std::shared_ptr<VariableData> inner;
  if (inMap) {
    inner = value->field7() ? value->field7()->field1()->at(0)->field2() : nullptr;
  } else {
    inner = value->expression() ? value->expression()->arguments()->at(0) : nullptr;
  }
  return inner && inner->value() ? glyphBytes(inner->value()->field10()) : nullptr;
}

// Where a blob sits in a node change: how to put an index there, and how to read its bytes back.
struct Place {
  const char* what;
  std::function<void(NodeChange&, uint32_t)> put;
  std::function<BytesPtr(const NodeChange&)> bytes;
};

std::vector<Place> places() {
  std::vector<Place> out = {
      {"vector data",
       [](NodeChange& c, uint32_t i) {
         auto v = std::make_shared<VectorData>();
         v->set_networkBlobIndex(i);
         c.set_vectorData(v);
       },
       [](const NodeChange& c) { return c.vectorData()->networkBlob(); }},
      {"stroke path",
       [](NodeChange& c, uint32_t i) {
         auto p = std::make_shared<Path>();
         p->set_commandsBlob(i);
         c.set_strokeGeometry({p});
       },
       [](const NodeChange& c) { return c.strokeGeometry()->at(0)->commands(); }},
      {"text glyph", [](NodeChange& c, uint32_t i) { c.set_textData(textWith(i)); },
       [](const NodeChange& c) { return glyphBytes(std::make_shared<TextData>(*c.textData())); }},
      {"variable list member",
       [](NodeChange& c, uint32_t i) { c.set_variableData(variableWithText(i, false)); },
       [](const NodeChange& c) {
         return variableBytes(std::make_shared<VariableData>(*c.variableData()), false);
       }},
      {"paint variable map member",
       [](NodeChange& c, uint32_t i) {
         auto p = std::make_shared<Paint>();
         p->set_colorVar(variableWithText(i, true));
         c.set_fillPaints({p});
       },
       [](const NodeChange& c) { return variableBytes(c.fillPaints()->at(0)->colorVar(), true); }},
      // Places the walk reaches because the schema leads there: a style override table's vector
      // data, an override stash's path, a hover behaviour's text.
      {"style override table",
       [](NodeChange& c, uint32_t i) {
         auto v = std::make_shared<VectorData>();
         v->set_networkBlobIndex(i);
         auto styled = std::make_shared<NodeChange>();
         styled->set_vectorData(v);
         auto text = std::make_shared<TextData>();
         text->set_styleOverrideTable({styled});
         c.set_textData(text);
       },
       [](const NodeChange& c) {
         return c.textData()->styleOverrideTable()->at(0)->vectorData()->networkBlob();
       }},
      {"override stash",
       [](NodeChange& c, uint32_t i) {
         auto p = std::make_shared<Path>();
         p->set_commandsBlob(i);
         auto stashed = std::make_shared<NodeChange>();
         stashed->set_fillGeometry({p});
         auto stash = std::make_shared<InstanceOverrideStash>();
         stash->set_field3({stashed});
         c.set_overrideStash({stash});
       },
       [](const NodeChange& c) {
         return c.overrideStash()->at(0)->field3()->at(0)->fillGeometry()->at(0)->commands();
       }},
      {"hover behaviour",
       [](NodeChange& c, uint32_t i) {
         auto hovered = std::make_shared<NodeChange>();
         hovered->set_textData(textWith(i));
         auto hover = std::make_shared<HoverBehavior>();
         hover->set_field2(hovered);
         auto behaviors = std::make_shared<NodeBehaviors>();
         behaviors->set_hoverBehavior(hover);
         c.set_behaviors(behaviors);
       },
       [](const NodeChange& c) {
         return glyphBytes(std::make_shared<TextData>(*c.behaviors()->hoverBehavior()->field2()->textData()));
       }},
  };
  // The same places inside a node change nested two levels down in component data.
  std::vector<Place> nested;
  for (const auto& p : out) {
    nested.push_back({p.what,
                      [put = p.put](NodeChange& c, uint32_t i) {
                        auto inner = std::make_shared<NodeChange>();
                        put(*inner, i);
                        auto middle = std::make_shared<NodeChange>();
                        middle->set_derivedSymbolData({inner});
                        auto data = std::make_shared<ComponentData>();
                        data->set_overrides({middle});
                        c.set_componentData(data);
                      },
                      [get = p.bytes](const NodeChange& c) -> BytesPtr {
                        auto middle = c.componentData()->overrides()->at(0);
                        return get(*middle->derivedSymbolData()->at(0));
                      }});
  }
  out.insert(out.end(), nested.begin(), nested.end());
  return out;
}

TEST(BlobHelperTest, ResolveExtractAndResolveAgain) {
  MemoryPools pools;
  const BlobList blobs = {blobOf({1}), blobOf({2, 2}), blobOf({3, 3, 3})};
  int n = 0;
  for (const auto& place : places()) {
    SCOPED_TRACE(std::string(place.what) + (n++ >= 8 ? " (nested)" : ""));
    NodeChange change;
    place.put(change, 2);
    NodeChange untouched(change);
    ASSERT_TRUE(resolve_node_change_blobs(blobs, change));
    BytesPtr bytes = place.bytes(change);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, blobs[2]->bytes());
    EXPECT_EQ(place.bytes(untouched), nullptr);  // shared values are copied, never written

    // Extracting moves the bytes into a new list; resolving over it restores them.
    BlobList out = {blobOf({9})};
    ASSERT_TRUE(extract_node_change_blobs(out, change));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1]->bytes(), blobs[2]->bytes());
    EXPECT_EQ(place.bytes(change), nullptr);
    ASSERT_TRUE(resolve_node_change_blobs(out, change));
    ASSERT_NE(place.bytes(change), nullptr);
    EXPECT_EQ(*place.bytes(change), blobs[2]->bytes());

    // An index equal to the blob count is reported and nothing outside the list is read.
    NodeChange bad;
    place.put(bad, 3);
    foundation::testing::LogCapture logs;
    EXPECT_FALSE(resolve_node_change_blobs(blobs, bad));
    EXPECT_EQ(logs.texts(), std::vector<std::string>{"blob index out of range, index: 3, blobs size: 3"});
    EXPECT_EQ(place.bytes(bad), nullptr);
  }
}

// A decoded value on its own, as the streaming decoder resolves it before interning: a resolved
// copy replaces it, and the value it was copied from keeps its index only.
TEST(BlobHelperTest, ResolvesDecodedValuesAndLists) {
  MemoryPools pools;
  const BlobList blobs = {blobOf({1}), blobOf({2, 2})};
  auto text = textWith(1);
  auto decoded = text;
  ASSERT_TRUE(resolve_value_blobs(blobs, decoded));
  ASSERT_NE(decoded, text);
  EXPECT_EQ(*glyphBytes(decoded), blobs[1]->bytes());
  EXPECT_EQ(glyphBytes(text), nullptr);

  auto path = std::make_shared<Path>();
  path->set_commandsBlob(0);
  std::vector<std::shared_ptr<Path>> paths = {path, nullptr};
  ASSERT_TRUE(resolve_value_blobs(blobs, paths));
  ASSERT_NE(paths[0]->commands(), nullptr);
  EXPECT_EQ(*paths[0]->commands(), blobs[0]->bytes());
  EXPECT_EQ(paths[1], nullptr);

  // An index outside the list is reported; the value stays as it was.
  auto outside = textWith(2);
  auto kept = outside;
  foundation::testing::LogCapture logs;
  EXPECT_FALSE(resolve_value_blobs(blobs, kept));
  EXPECT_EQ(kept, outside);
  EXPECT_EQ(logs.texts(), std::vector<std::string>{"blob index out of range, index: 2, blobs size: 2"});
}

TEST(BlobHelperTest, NodeChangesWithoutBlobsAreLeftAlone) {
  MemoryPools pools;
  NodeChange change;
  change.set_name("plain");
  auto paint = std::make_shared<Paint>();
  paint->set_opacity(0.5f);
  change.set_fillPaints({paint});
  size_t before = pools.size();
  EXPECT_TRUE(resolve_node_change_blobs({}, change));
  EXPECT_EQ(pools.size(), before);  // no setter ran
  EXPECT_EQ(change.fillPaints()->at(0), paint);

  // Extracting a record without bytes is reported.
  auto v = std::make_shared<VectorData>();
  change.set_vectorData(v);
  BlobList out;
  foundation::testing::LogCapture logs;
  EXPECT_FALSE(extract_node_change_blobs(out, change));
  EXPECT_EQ(logs.texts(), std::vector<std::string>{"vector_network is empty!"});
}

TEST(BlobHelperTest, DroppingNodeChangesThatReferOutside) {
  MemoryPools pools;
  const BlobList blobs = {blobOf({7})};
  std::vector<std::shared_ptr<NodeChange>> changes;
  for (uint32_t index : {0u, 5u, 0u, 1u}) {
    auto c = std::make_shared<NodeChange>();
    c->set_textData(textWith(index));
    changes.push_back(c);
  }
  auto first = changes[0], third = changes[2];
  foundation::testing::LogCapture logs;
  EXPECT_EQ(resolve_node_changes_blobs(blobs, changes), 2u);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], first);
  EXPECT_EQ(changes[1], third);
  EXPECT_EQ(logs.texts().back(), "dropped 2 node changes that refer to blobs outside the list");
}

TEST(BlobHelperTest, AppendBlobSharesEqualBytes) {
  BlobList list;
  auto a = blobOf({1, 2, 3});
  EXPECT_EQ(append_blob(list, a), 0u);
  EXPECT_EQ(append_blob(list, a), 0u);
  EXPECT_EQ(append_blob(list, blobOf({1, 2, 3})), 0u);
  EXPECT_EQ(append_blob(list, blobOf({1, 2, 4})), 1u);  // same length, other bytes
  EXPECT_EQ(append_blob(list, blobOf({})), 2u);
  EXPECT_EQ(append_blob(list, blobOf({})), 2u);
  foundation::testing::LogCapture logs;
  EXPECT_EQ(append_blob(list, nullptr), kNoBlobIndex);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(logs.texts().size(), 1u);

  // Two paths with equal commands extract to one entry.
  MemoryPools pools;
  NodeChange change;
  auto p1 = std::make_shared<Path>(), p2 = std::make_shared<Path>();
  p1->set_commands(std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{5, 5}));
  p2->set_commands(std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{5, 5}));
  change.set_fillGeometry({p1, p2});
  BlobList out;
  ASSERT_TRUE(extract_node_change_blobs(out, change));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(*change.fillGeometry()->at(0)->commandsBlob(), 0u);
  EXPECT_EQ(*change.fillGeometry()->at(1)->commandsBlob(), 0u);
}

}  // namespace
}  // namespace dataproc
