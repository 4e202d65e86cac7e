#include "dataproc/src/channels/data_channel.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "dataproc/src/commander.h"
#include "dataproc/src/tree/editor.h"
#include "dataproc/src/utils/collab_util.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "dataproc/tests/support/tree_script.h"
#include "entity/src/nodes/node_reads.h"

namespace dataproc {
namespace {

using testing::plainId;
using testing::TreeFixture;

constexpr uint32_t kFrame = 4;
constexpr uint32_t kRectangle = 10;
constexpr uint32_t kComponent = 15;
constexpr uint32_t kInstance = 16;

// A document with a content page holding a frame (a component with a rectangle, and an
// instance of it overriding the rectangle) and an instance of the component outside the frame.
// Its internal-only page is 3.
struct Document {
  TreeFixture f;
  std::shared_ptr<NodeTreeEditor> editor;
  std::shared_ptr<Commander> commander = std::make_shared<Commander>();

  explicit Document(bool withContent) {
    f.add(1, 1);
    f.add(2, 2, 1, "O", "Page");
    auto internal = f.add(3, 2, 1, "P", "Internal");
    internal->ownProperty()->set(kInternalOnlyField, 1);
    if (withContent) {
      f.add(10, kFrame, 2, "O", "Frame");
      f.add(11, kComponent, 10, "O", "Button");
      f.add(12, kRectangle, 11, "O", "Fill");
      instance(13, 10, "P", 11, 12);
      instance(14, 2, "P", 11, 0);
    } else {
      f.add(20, kFrame, 2, "O", "Existing");
    }
    editor = NodeTreeEditor::attachTo(*f.tree);
  }

  void instance(uint32_t local, uint32_t parent, const std::string& key, uint32_t component,
                uint32_t overridden) {
    auto node = f.add(local, kInstance, parent, key, "Instance");
    auto data = std::make_shared<Schema::ComponentData>();
    data->set_componentId(std::make_shared<Schema::GUID>(entity::makeGuid(testing::kSession, component)));
    if (overridden != 0) {
      auto change = std::make_shared<Schema::NodeChange>();
      auto path = std::make_shared<Schema::GUIDPath>();
      path->set_nodeIds({std::make_shared<Schema::GUID>(entity::makeGuid(testing::kSession, overridden))});
      change->set_guidPath(path);
      data->set_overrides({change});
    }
    node->ownProperty()->set(86, testing::enginePools()->intern(86, data));
  }

  NodePtr node(uint32_t local) { return f.tree->getNodeImpl(plainId(local)); }
};

std::shared_ptr<const Schema::ComponentData> componentDataOf(const NodePtr& node) {
  uint32_t word = 0;
  auto view = node ? node->property() : nullptr;
  if (!view || !view->getInto(86, word)) return nullptr;
  return entity::resolve<Schema::ComponentData>(*testing::enginePools(), 86, word);
}

std::string guidKey(const Schema::GUID& g) {
  return guidText(g);
}

// A subtree as text with its ids replaced by their pre-order numbers, so that a copy reads the
// same as its original exactly when its structure, fields and inner references agree. A
// reference outside the subtree prints as its GUID.
std::string canonical(ITree& tree, const NodePtr& root) {
  std::map<std::string, int> numbers;
  std::vector<NodePtr> order;
  tree.depthFirstTraversal(root, [&](const NodePtr& node) {
    numbers[guidKey(node->nodeId()->guid())] = int(order.size());
    order.push_back(node);
    return true;
  });
  auto ref = [&](const Schema::GUID& g) {
    auto it = numbers.find(guidKey(g));
    return it == numbers.end() ? "ext:" + guidKey(g) : "#" + std::to_string(it->second);
  };
  std::ostringstream out;
  for (const NodePtr& node : order) {
    out << "#" << numbers[guidKey(node->nodeId()->guid())] << " t" << nodeTypeOf(node) << " " << node->name()
        << " children[";
    for (const NodePtr& child : tree.getChildren(node).toVector()) out << ref(child->nodeId()->guid()) << ",";
    out << "]";
    if (auto data = componentDataOf(node)) {
      if (auto id = data->componentId()) out << " component " << ref(*id);
      if (const auto* overrides = data->overrides()) {
        for (const auto& change : *overrides) {
          out << " override[";
          if (auto path = change->guidPath())
            for (const auto& g : *path->nodeIds()) out << ref(*g) << ";";
          out << "]";
        }
      }
    }
    out << "\n";
  }
  return out.str();
}

entity::NodeIdSet allIds(ITree& tree) {
  entity::NodeIdSet ids;
  tree.depthFirstTraversal(tree.document(), [&](const NodePtr& node) {
    ids.insert(node->nodeId());
    return true;
  });
  return ids;
}

// Pastes `ids` of the source into the target through a channel of `kind`, as one undo step,
// and checks what every paste must give: fresh ids that the target did not have, one per new
// node, and an undo that gives back the target exactly.
struct Paste {
  entity::NodeIdMap<entity::NodeIdPtr> copies;
  entity::NodeIdSet before;
  entity::NodeIdSet created;
  std::string dumpBefore;
};

Paste paste(Document& source, Document& target, DataChannelKind kind, const std::vector<uint32_t>& ids,
            const NodePtr& parent, uint32_t session) {
  Paste p;
  p.before = allIds(*target.f.tree);
  p.dumpBefore =
      testing::ScriptRunner::dump(*target.f.tree) + canonical(*target.f.tree, target.f.tree->document());
  auto guids = std::make_shared<GUIDGenerator>();
  guids->onSessionChanged(session);
  auto channel = build_channel_data(source.f.tree, target.f.tree, guids, kind);
  std::vector<entity::NodeIdPtr> start;
  for (uint32_t id : ids) start.push_back(plainId(id));
  p.copies = collect_channel_nodes(channel, start, parent);
  target.editor->commit(target.commander, 3);
  for (const auto& id : allIds(*target.f.tree)) {
    if (!p.before.count(id)) p.created.insert(id);
  }
  return p;
}

void expectUndoRestores(Document& target, const Paste& p) {
  ASSERT_EQ(target.commander->undoCount(), 1u);
  target.commander->undo();
  EXPECT_EQ(
      testing::ScriptRunner::dump(*target.f.tree) + canonical(*target.f.tree, target.f.tree->document()),
      p.dumpBefore);
}

TEST(DataChannelTest, KindsBuildTheirRostersAndIdPolicies) {
  Document doc(true);
  auto guids = std::make_shared<GUIDGenerator>();
  EXPECT_EQ(build_channel_data(doc.f.tree, doc.f.tree, guids, 4), nullptr);
  struct Case {
    DataChannelKind kind;
    size_t delegates;
    bool direct;
    bool keepsIds;
  };
  for (const Case& c : {Case{0, 8, true, true}, Case{1, 7, true, false}, Case{2, 8, false, false},
                        Case{3, 8, false, false}}) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(make_channel_delegates(c.kind).size(), c.delegates);
    auto channel = build_channel_data(doc.f.tree, doc.f.tree, guids, c.kind);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->receiver->directCopy(), c.direct);
    auto context = channel->receiver->idContext();
    EXPECT_EQ(sameId(context->mapNodeId(plainId(10), false), plainId(10)), c.keepsIds);
  }
}

TEST(DataChannelTest, FreshIdsSkipEveryIdInUse) {
  Document doc(true);
  auto guids = std::make_shared<GUIDGenerator>();
  guids->onSessionChanged(testing::kSession);  // the generator walks straight through the document's ids
  FreshIdContext context(guids, doc.f.tree);
  entity::NodeIdMap<SnapshotPtr> incoming{{plainId(40), nullptr}, {plainId(41), nullptr}};
  context.prepare(incoming);
  entity::NodeIdSet issued;
  for (int i = 0; i < 40; ++i) {
    entity::NodeIdPtr id = context.mapNodeId(plainId(10), false);
    EXPECT_FALSE(doc.f.tree->getNodeImpl(id));
    EXPECT_FALSE(incoming.count(id));
    EXPECT_TRUE(issued.insert(id).second);
  }
}

TEST(DataChannelTest, CopyWithinADocumentRewritesReferencesAndUndoes) {
  Document doc(true);
  std::string original = canonical(*doc.f.tree, doc.node(10));
  Paste p = paste(doc, doc, 2, {10}, nullptr, testing::kSession);
  ASSERT_EQ(p.copies.size(), 1u);
  entity::NodeIdPtr copyId = p.copies.begin()->second;
  EXPECT_TRUE(p.created.count(copyId));
  EXPECT_EQ(p.created.size(), 4u);  // frame, component, rectangle, instance
  NodePtr copy = doc.f.tree->getNodeImpl(copyId);
  ASSERT_TRUE(copy);
  // Beside the original, after the last child of the page; inner references name the copies.
  EXPECT_TRUE(sameId(doc.f.tree->getParent(copy)->nodeId(), plainId(2)));
  auto pageChildren = doc.f.tree->getChildren(doc.node(2)).toVector();
  EXPECT_TRUE(sameId(pageChildren.back()->nodeId(), copyId));
  EXPECT_EQ(canonical(*doc.f.tree, copy), original);
  EXPECT_EQ(canonical(*doc.f.tree, doc.node(10)), original);
  expectUndoRestores(doc, p);
}

TEST(DataChannelTest, AnInstanceCopiedAloneKeepsItsComponentWithinTheDocument) {
  Document doc(true);
  Paste p = paste(doc, doc, 2, {14}, nullptr, testing::kSession);
  ASSERT_EQ(p.created.size(), 1u);
  auto data = componentDataOf(doc.f.tree->getNodeImpl(*p.created.begin()));
  ASSERT_TRUE(data && data->componentId());
  EXPECT_TRUE(entity::sameGuid(*data->componentId(), entity::makeGuid(testing::kSession, 11)));
  expectUndoRestores(doc, p);
}

TEST(DataChannelTest, PasteIntoAnotherDocumentBringsTheComponentAndUndoes) {
  Document source(true);
  struct Case {
    std::vector<uint32_t> ids;
    size_t created;
    uint32_t componentPage;  // the page the copied component goes under; 0: the frame copy
  };
  for (const Case& c : {Case{{10}, 4, 0}, Case{{14}, 3, 3}, Case{{10, 14}, 5, 0}}) {
    SCOPED_TRACE(c.ids.size() * 100 + c.created);
    Document target(false);
    NodePtr page = target.node(2);
    // The target shares the source's session, so its ids are in the source's range too.
    Paste p = paste(source, target, 3, c.ids, page, testing::kSession);
    EXPECT_EQ(p.created.size(), c.created);
    ASSERT_EQ(p.copies.size(), c.ids.size());
    for (uint32_t id : c.ids) {
      NodePtr copy = target.f.tree->getNodeImpl(p.copies[plainId(id)]);
      ASSERT_TRUE(copy);
      EXPECT_TRUE(sameId(target.f.tree->getParent(copy)->nodeId(), plainId(2)));
      if (id == 10) EXPECT_EQ(canonical(*target.f.tree, copy), canonical(*source.f.tree, source.node(10)));
      if (auto data = componentDataOf(copy)) {
        // The copied instance names the copied component, which lives in the target.
        entity::NodeIdPtr componentId = entity::makeNodeIdHandle(
            entity::NodeIdRegistry::instance().intern(*data->componentId(), nullptr));
        EXPECT_TRUE(p.created.count(componentId));
        NodePtr copied = target.f.tree->getNodeImpl(componentId);
        ASSERT_TRUE(copied);
        EXPECT_EQ(nodeTypeOf(copied), kComponent);
        // Inside the copied frame when the frame came too, else on the internal-only page.
        entity::NodeIdPtr expected = c.componentPage ? plainId(c.componentPage) : p.copies[plainId(10)];
        EXPECT_TRUE(sameId(target.f.tree->getParent(copied)->nodeId(), expected));
        EXPECT_EQ(target.f.tree->getChildren(copied).size(), 1u);
      }
    }
    expectUndoRestores(target, p);
  }
}

TEST(DataChannelTest, AssetsAndDocumentKeys) {
  TransferContext transfer;
  AssetKey key{"motion-track:7:1", "0"};
  rememberAsset(transfer, key, plainId(9));
  rememberAsset(transfer, key, plainId(5));
  EXPECT_TRUE(sameId(transfer.keyMap[key], plainId(9)));
  rememberAsset(transfer, key, plainId(12));
  EXPECT_TRUE(sameId(transfer.keyMap[key], plainId(12)));
  struct Case {
    std::string key;
    std::optional<uint64_t> number;
  };
  for (const Case& c :
       {Case{"123", 123}, Case{"  42abc", 42}, Case{"18446744073709551615", 18446744073709551615ull},
        Case{"18446744073709551616", std::nullopt}, Case{"abc", std::nullopt}, Case{"", std::nullopt},
        Case{"-5", std::nullopt}}) {
    EXPECT_EQ(documentKeyNumber(c.key), c.number) << c.key;
  }
}

}  // namespace
}  // namespace dataproc

namespace dataproc {
namespace {

TEST(DataChannelTest, LibraryImportNamesTheComponentAfterItsDocument) {
  struct Case {
    std::string documentKey;
    std::string presetAssetKey;
    std::string assetKey;
    std::optional<uint64_t> libraryId;
  };
  for (const Case& c :
       {Case{"123", "", "123-7:11", 123}, Case{"99999999999999999999", "", "99999999999999999999-7:11", {}},
        Case{"lib", "", "lib-7:11", {}}, Case{"123", "kept", "kept", 123}, Case{"", "", "", {}}}) {
    SCOPED_TRACE(c.documentKey + "/" + c.presetAssetKey);
    Document source(true);
    Document target(false);
    if (!c.presetAssetKey.empty())
      source.node(11)->ownProperty()->set(387,
                                          testing::enginePools()->internAny(387, std::any(c.presetAssetKey)));
    auto channel = build_channel_data(source.f.tree, target.f.tree, std::make_shared<GUIDGenerator>(), 1);
    channel->provider->setDocumentKey(c.documentKey);
    auto copies = collect_channel_nodes(channel, {plainId(11)}, target.node(3));
    ASSERT_EQ(copies.size(), 1u);
    target.editor->commit(target.commander, 3);
    NodePtr copy = target.f.tree->getNodeImpl(copies.begin()->second);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(sameId(target.f.tree->getParent(copy)->nodeId(), plainId(3)));
    EXPECT_EQ(entity::getAssetKey(copy), c.assetKey);
    uint32_t word = 0;
    std::optional<uint64_t> libraryId;
    if (copy->property()->getInto(386, word))
      if (auto value = entity::resolve<uint64_t>(*testing::enginePools(), 386, word)) libraryId = *value;
    EXPECT_EQ(libraryId, c.libraryId);
  }
}

TEST(DataChannelTest, NodesWithoutPlaceOrSnapshotAreLeftOutAndTheTransferGoesOn) {
  Document doc(true);
  // The document has no parent to go beside; neither it nor anything it holds is copied, and the
  // instance after it still arrives.
  Paste p = paste(doc, doc, 2, {1, 14}, nullptr, testing::kSession);
  EXPECT_EQ(p.copies.size(), 1u);
  EXPECT_EQ(p.created.size(), 1u);
  EXPECT_EQ(doc.f.tree->cachedNodeCount(), p.before.size() + 1);
  expectUndoRestores(doc, p);
  auto channel = build_channel_data(doc.f.tree, doc.f.tree, std::make_shared<GUIDGenerator>(), 2);
  auto copies = collect_channel_nodes(channel, {plainId(1), plainId(14)}, nullptr);
  EXPECT_FALSE(copies.count(plainId(1)));
  ASSERT_TRUE(copies.count(plainId(14)));
  doc.editor->commit(doc.commander, 3);
  NodePtr copy = doc.f.tree->getNodeImpl(copies[plainId(14)]);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(sameId(doc.f.tree->getParent(copy)->nodeId(), plainId(2)));
  // A receiver handed an id it has no snapshot for skips it.
  auto receiver = build_channel_data(doc.f.tree, doc.f.tree, std::make_shared<GUIDGenerator>(), 2)->receiver;
  receiver->setNodes({});
  EXPECT_TRUE(receiver->receive({plainId(10)}, doc.node(2)).empty());
}

}  // namespace
}  // namespace dataproc
