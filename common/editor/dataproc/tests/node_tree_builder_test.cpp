#include "dataproc/src/tree/builder/node_tree_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "dataproc/src/commands/build_command.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/zstd_program.h"
#include "entity/src/utils/property.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::BuildPipeline;
using testing::Bytes;
using testing::docNode;
using testing::NodeChanges;

std::vector<uint32_t> childLocals(BuildPipeline& pipeline, uint32_t session, uint32_t local) {
  std::vector<uint32_t> out;
  auto id = entity::makeNodeIdHandle(
      entity::NodeIdRegistry::instance().intern(*testing::guidOf(session, local), nullptr));
  for (const auto& child : pipeline.tree->childIdsOf(id)) out.push_back(child->guid().localNumber());
  return out;
}

// The node changes of a saved version.
NodeChanges savedChanges(const Bytes& bytes, std::vector<std::shared_ptr<Schema::Blob>>* blobs = nullptr) {
  auto message = testing::decodeMessageOf(bytes);
  EXPECT_TRUE(message && message->version());
  if (!message || !message->version() || !message->version()->nodeChanges()) return {};
  if (blobs && message->version()->blobs()) *blobs = *message->version()->blobs();
  return *message->version()->nodeChanges();
}

TEST(NodeTreeBuilder, VersionBuildsTheTreeAndSavesItBack) {
  auto doc = testing::sampleDocument();
  Bytes compressed = testing::runZstd("-3", testing::versionMessage(doc.changes, doc.blobs));
  BuildPipeline pipeline;
  foundation::testing::LogCapture log;
  pipeline.receiver->receiveVersion(compressed.data(), compressed.size());
  ASSERT_TRUE(pipeline.tree->document());
  EXPECT_EQ(pipeline.tree->document()->nodeId()->guid().localNumber(), 1u);
  EXPECT_EQ(childLocals(pipeline, 3, 1), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(childLocals(pipeline, 3, 10), (std::vector<uint32_t>{11, 12}));
  EXPECT_TRUE(log.containsSubstring("[DataReceiver::prepareForVersionDecode] preparing for version decode"));
  EXPECT_TRUE(log.containsSubstring("[DocBuild] NodeTreeBuilder::build start, change_count=8"));
  EXPECT_TRUE(
      log.containsSubstring("[DocBuild] NodeTreeBuilder::build done change_count=8 final_cache_size=8"));
  EXPECT_FALSE(log.containsSubstring("nodes outside the document tree"));
  EXPECT_TRUE(pipeline.builder->lastBuildReport().clean());

  pipeline.guids->onSessionChanged(42);
  Bytes saved = pipeline.builder->saveVersion();
  auto message = testing::decodeMessageOf(saved);
  ASSERT_TRUE(message);
  ASSERT_TRUE(message->sessionID());
  EXPECT_EQ(*message->sessionID(), 42u);
  EXPECT_FALSE(message->type());
  std::vector<std::shared_ptr<Schema::Blob>> blobs;
  NodeChanges changes = savedChanges(saved, &blobs);
  // The document first; the instance saved without its child.
  ASSERT_EQ(changes.size(), doc.changes.size() - 1);
  EXPECT_EQ(changes[0]->guid()->localNumber(), 1u);
  std::set<uint32_t> locals;
  for (const auto& change : changes) locals.insert(change->guid()->localNumber());
  EXPECT_EQ(locals.count(14), 0u);
  EXPECT_EQ(blobs.size(), 2u);

  // The saved version holds the input's fields; paths point into its own blob list.
  auto input = testing::fieldsByGuid(doc.changes);
  auto output = testing::fieldsByGuid(changes);
  input.erase({3, 14});
  EXPECT_EQ(output, input);

  // Reloading the saved version gives the same tree contents.
  auto first = pipeline.nodeFields();
  BuildPipeline again;
  again.receiver->receiveVersion(saved.data(), saved.size());
  auto second = again.nodeFields();
  first.erase({3, 14});
  EXPECT_EQ(second, first);
}

TEST(NodeTreeBuilder, HostileDocumentsLoseOnlyUnreadableNodes) {
  NodeChanges changes = {
      docNode(1, 1, 0, "", "Document"),        docNode(2, 2, 1, "a", "Page"),
      docNode(3, 4, 2, "a", "Frame"),          docNode(4, 4, 99, "a", "Dangling"),    // parent never defined
      docNode(5, 4, 4, "a", "Under dangling"), docNode(6, 4, 7, "a", "Cycle A"),      // 6 -> 7 -> 6
      docNode(7, 4, 6, "a", "Cycle B"),        docNode(3, 4, 2, "b", "Frame again"),  // duplicate id
      docNode(8, 0, 2, "c", "No type"),        docNode(0, 4, 2, "d", "No guid"),
      docNode(9, 4, 9, "a", "Own parent"),
  };
  Bytes bytes = testing::versionMessage(changes);
  BuildPipeline pipeline;
  foundation::testing::LogCapture log;
  pipeline.receiver->receiveVersion(bytes.data(), bytes.size());
  ASSERT_TRUE(pipeline.tree->document());
  const BuildReport& report = pipeline.builder->lastBuildReport();
  EXPECT_EQ(report.orphaned, 2u);
  EXPECT_EQ(report.cyclic, 3u);
  EXPECT_EQ(report.duplicate, 1u);
  EXPECT_EQ(report.unreadable, 1u);
  int warnings = 0;
  for (const auto& text : log.texts())
    warnings += text.rfind("[DocBuild] nodes outside the document tree", 0) == 0;
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(log.containsSubstring("[DocBuild] skip node that failed to create, id="));

  // Every readable node survives save and reload; the merged duplicate keeps the later fields.
  Bytes saved = pipeline.builder->saveVersion();
  std::set<uint32_t> locals;
  for (const auto& change : savedChanges(saved)) locals.insert(change->guid()->localNumber());
  EXPECT_EQ(locals, (std::set<uint32_t>{1, 2, 3, 4, 5, 6, 7, 9}));
  BuildPipeline again;
  again.receiver->receiveVersion(saved.data(), saved.size());
  EXPECT_EQ(again.nodeFields(), pipeline.nodeFields());
  EXPECT_EQ(again.builder->lastBuildReport().orphaned, 2u);
  EXPECT_EQ(again.builder->lastBuildReport().cyclic, 3u);
}

TEST(NodeTreeBuilder, CommandsOfChangeSets) {
  auto doc = testing::sampleDocument();
  Bytes bytes = testing::versionMessage(doc.changes, doc.blobs);
  BuildPipeline pipeline;
  pipeline.receiver->receiveVersion(bytes.data(), bytes.size());
  ASSERT_TRUE(pipeline.tree->document());

  // A change set without command does nothing.
  auto none = std::make_shared<ChangeSet>();
  none->items.push_back(ChangeItem{1, *testing::guidOf(3, 10), nullptr, {}, nullptr});
  pipeline.builder->onReceive(none, kPatchTypeEdit);
  EXPECT_EQ(pipeline.cache->size(), 8u);

  // A graft adds a page's new nodes and never replaces a page.
  auto graft = makeCommandChangeSet(3);
  for (auto change : {docNode(3, 2, 1, "b", "Page 2 again"), docNode(30, 4, 3, "b", "Grafted")}) {
    auto property = std::make_shared<entity::SharedProperty>();
    entity::copy_shared_property_fields(change, property);
    property->set(
        1, entity::globalEntityPools()->internGuid(1, std::make_shared<Schema::GUID>(*change->guid())));
    graft->items.push_back(ChangeItem{2, *change->guid(), property, {}, nullptr});
  }
  pipeline.builder->onReceive(graft, kPatchTypeGraft);
  EXPECT_EQ(childLocals(pipeline, 3, 3), (std::vector<uint32_t>{13, 30}));

  // Release memory empties the tree and logs the memory line.
  foundation::testing::LogCapture log;
  pipeline.builder->onReceive(makeCommandChangeSet(2), kPatchTypeEdit);
  EXPECT_FALSE(pipeline.tree->document());
  EXPECT_EQ(pipeline.cache->size(), 0u);
  EXPECT_TRUE(log.containsSubstring("[NodeTreeBuilder::releaseMemory] "));

  // A build of no items leaves the tree without a document.
  pipeline.builder->onReceive(makeCommandChangeSet(1), kPatchTypeBuild);
  EXPECT_FALSE(pipeline.tree->document());
  EXPECT_TRUE(log.containsSubstring("[DocBuild] NodeTreeBuilder::build start, change_count=0"));
}

}  // namespace
}  // namespace dataproc
