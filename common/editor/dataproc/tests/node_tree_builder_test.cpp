#include "dataproc/src/tree/builder/node_tree_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataproc/src/commands/build_command.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/version_script.h"
#include "dataproc/tests/support/zstd_program.h"
#include "entity/src/utils/property.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::BuildPipeline;
using testing::Bytes;
using testing::docNode;
using testing::NodeChanges;
using testing::runVersionScript;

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

// Each hostile document is loaded, saved and reloaded: the build reports what it could not place
// in one warning (or says why a node change was unreadable), and only unreadable nodes are lost.
TEST(NodeTreeBuilder, HostileDocumentsLoseOnlyUnreadableNodes) {
  struct Case {
    const char* name;
    NodeChanges extra;  // after the document (1) and its page (2)
    uint64_t orphaned, cyclic, duplicate, unreadable;
    std::set<uint32_t> saved;
    const char* log;
  } cases[] = {
      {"dangling parent",
       {docNode(4, 4, 99, "a", "Dangling"), docNode(5, 4, 4, "a", "Under dangling")},
       2,
       0,
       0,
       0,
       {1, 2, 4, 5},
       "[DocBuild] nodes outside the document tree: orphaned=2 [3:4,3:5] cyclic=0 [] duplicate=0 [] "
       "unreadable=0 []"},
      {"parent cycle",
       {docNode(6, 4, 7, "a", "Cycle A"), docNode(7, 4, 6, "a", "Cycle B"), docNode(8, 4, 7, "a", "Below")},
       0,
       3,
       0,
       0,
       {1, 2, 6, 7, 8},
       "cyclic=3 [3:6,3:7,3:8]"},
      {"own parent", {docNode(9, 4, 9, "a", "Own parent")}, 0, 1, 0, 0, {1, 2, 9}, "cyclic=1 [3:9]"},
      {"duplicate id",
       {docNode(3, 4, 2, "a", "Frame"), docNode(3, 4, 2, "b", "Frame again")},
       0,
       0,
       1,
       0,
       {1, 2, 3},
       "duplicate=1 [3:3]"},
      {"no type",
       {docNode(8, 0, 2, "c", "No type")},
       0,
       0,
       0,
       1,
       {1, 2},
       "[DocBuild] skip node that failed to create, id=3:8"},
      {"no guid",
       {docNode(0, 4, 2, "d", "No guid")},
       0,
       0,
       0,
       0,
       {1, 2},
       "[BuildCommand] skipped 1 node changes without guid"},
      {"more documents",
       {docNode(50, 1, 0, "", "Doc 50"), docNode(51, 1, 0, "", "Doc 51"), docNode(52, 1, 0, "", "Doc 52"),
        docNode(53, 1, 0, "", "Doc 53"), docNode(54, 1, 0, "", "Doc 54")},
       5,
       0,
       0,
       0,
       {1, 2, 50, 51, 52, 53, 54},
       "orphaned=5 [3:50,3:51,3:52,3:53,3:54]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodeChanges changes = {docNode(1, 1, 0, "", "Document"), docNode(2, 2, 1, "a", "Page")};
    changes.insert(changes.end(), c.extra.begin(), c.extra.end());
    Bytes bytes = testing::runZstd("-3", testing::versionMessage(changes));
    BuildPipeline pipeline;
    foundation::testing::LogCapture log;
    pipeline.receiver->receiveVersion(bytes.data(), bytes.size());
    // The first document node of the version is the document.
    ASSERT_TRUE(pipeline.tree->document());
    EXPECT_EQ(pipeline.tree->document()->nodeId()->guid().localNumber(), 1u);
    const BuildReport& report = pipeline.builder->lastBuildReport();
    EXPECT_EQ(report.orphaned, c.orphaned);
    EXPECT_EQ(report.cyclic, c.cyclic);
    EXPECT_EQ(report.duplicate, c.duplicate);
    EXPECT_EQ(report.unreadable, c.unreadable);
    EXPECT_TRUE(log.containsSubstring(c.log)) << c.log;
    int warnings = 0;
    for (const auto& text : log.texts())
      warnings += text.rfind("[DocBuild] nodes outside the document tree", 0) == 0;
    EXPECT_EQ(warnings, report.clean() ? 0 : 1);

    Bytes saved = pipeline.builder->saveVersion();
    std::set<uint32_t> locals;
    for (const auto& change : savedChanges(saved)) locals.insert(change->guid()->localNumber());
    EXPECT_EQ(locals, c.saved);
    BuildPipeline again;
    again.receiver->receiveVersion(saved.data(), saved.size());
    EXPECT_EQ(again.nodeFields(), pipeline.nodeFields());
    EXPECT_EQ(again.builder->lastBuildReport().orphaned, c.orphaned);
    EXPECT_EQ(again.builder->lastBuildReport().cyclic, c.cyclic);
    EXPECT_EQ(again.builder->saveVersion(), saved);
  }
  // The later of two node changes with one id wins.
  BuildPipeline pipeline;
  Bytes bytes =
      testing::versionMessage({docNode(1, 1, 0, "", "Document"), docNode(2, 2, 1, "a", "Page"),
                               docNode(3, 4, 2, "a", "Frame"), docNode(3, 4, 2, "b", "Frame again")});
  pipeline.receiver->receiveVersion(bytes.data(), bytes.size());
  for (const auto& change : savedChanges(pipeline.builder->saveVersion()))
    if (change->guid()->localNumber() == 3) EXPECT_EQ(*change->name(), "Frame again");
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

  // Any other command goes through the tree editor: a remove, an update and an insert; kinds from
  // 100 on are not the document's.
  auto propertyOf = [](const testing::NodeChangePtr& change) {
    auto property = std::make_shared<entity::SharedProperty>();
    entity::copy_shared_property_fields(change, property);
    property->set(
        1, entity::globalEntityPools()->internGuid(1, std::make_shared<Schema::GUID>(*change->guid())));
    return property;
  };
  auto edit = std::make_shared<ChangeSet>();
  edit->command = 0;
  edit->items.push_back(ChangeItem{1, *testing::guidOf(3, 12), nullptr, {}, nullptr});
  edit->items.push_back(
      ChangeItem{3, *testing::guidOf(3, 11), propertyOf(docNode(11, 6, 10, "a", "Renamed")), {}, nullptr});
  edit->items.push_back(
      ChangeItem{2, *testing::guidOf(3, 40), propertyOf(docNode(40, 4, 10, "c", "New")), {}, nullptr});
  edit->items.push_back(ChangeItem{150, *testing::guidOf(3, 10), nullptr, {}, nullptr});
  pipeline.builder->onReceive(edit, kPatchTypeEdit);
  EXPECT_EQ(childLocals(pipeline, 3, 10), (std::vector<uint32_t>{11, 40}));
  auto fields = pipeline.nodeFields();
  EXPECT_EQ(fields.count({3, 12}), 0u);
  Bytes saved = pipeline.builder->saveVersion();
  for (const auto& change : savedChanges(saved))
    if (change->guid()->localNumber() == 11) EXPECT_EQ(*change->name(), "Renamed");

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

// Documents written by kiwi-schema with random node-change fields (paints, text, geometry in blobs,
// derivedSymbolData, fields only a newer peer knows), generated with `flags`: the decoded version
// and the compressed bytes build the same tree, and the saved version holds every node change of
// the input, field by field, blob records by the bytes their index names.
void checkRandomDocuments(const std::string& flags) {
  if (!testing::versionScriptAvailable()) GTEST_SKIP() << "node with kiwi-schema is not installed";
  const std::string dir = ::testing::TempDir() + "/random_versions_" + std::to_string(::getpid());
  struct RemoveDir {
    std::string path;
    ~RemoveDir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeDir{dir};
  constexpr int kDocuments = 12;
  std::string output;
  ASSERT_TRUE(testing::runVersionScript(
      "generate --out " + dir + " --count " + std::to_string(kDocuments) + " --seed 7 " + flags, output))
      << output;
  Bytes schema = testing::readFile(dir + "/peer_schema.bin");
  Bytes ownSchema = testing::readFile(dir + "/own_schema.bin");

  for (int i = 0; i < kDocuments; ++i) {
    ASSERT_TRUE(setBinarySchema(schema.data(), schema.size()));
    SCOPED_TRACE("document " + std::to_string(i));
    const std::string input = dir + "/doc" + std::to_string(i) + ".bin";
    Bytes bytes = testing::readFile(input);
    ASSERT_FALSE(bytes.empty());

    BuildPipeline legacy;
    auto message = decodeMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(message && message->version());
    legacy.receiver->buildTree(message->version());

    BuildPipeline fused;
    Bytes compressed = testing::runZstd("-3", bytes);
    fused.receiver->receiveVersion(compressed.data(), compressed.size());
    ASSERT_TRUE(fused.tree->document());
    const BuildReport& report = fused.builder->lastBuildReport();
    EXPECT_TRUE(report.clean()) << "orphaned " << report.orphaned << " cyclic " << report.cyclic
                                << " duplicate " << report.duplicate << " unreadable " << report.unreadable
                                << " first "
                                << (report.firstOrphaned.empty() ? std::string() : report.firstOrphaned[0])
                                << (report.firstUnreadable.empty() ? std::string()
                                                                   : report.firstUnreadable[0]);
    EXPECT_EQ(fused.nodeFields(), legacy.nodeFields());

    // Both paths save, and a saved version loads and saves again to the same node changes.
    BuildPipeline* pipelines[] = {&fused, &legacy};
    for (BuildPipeline* pipeline : pipelines) {
      const std::string saved = dir + "/saved" + std::to_string(i) + ".bin";
      Bytes savedBytes = pipeline->builder->saveVersion();
      testing::writeFile(saved, savedBytes);
      EXPECT_TRUE(testing::runVersionScript("compare " + input + " " + saved, output)) << output;

      // The saved version is this build's own encoding.
      ASSERT_TRUE(setBinarySchema(ownSchema.data(), ownSchema.size()));
      BuildPipeline reloaded;
      Bytes again = testing::runZstd("-3", savedBytes);
      reloaded.receiver->receiveVersion(again.data(), again.size());
      ASSERT_TRUE(reloaded.tree->document());
      testing::writeFile(saved, reloaded.builder->saveVersion());
      ASSERT_TRUE(setBinarySchema(schema.data(), schema.size()));
      EXPECT_TRUE(testing::runVersionScript("compare " + input + " " + saved, output)) << output;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(NodeTreeBuilder, RandomDocumentsBuildOneTreeBothWaysAndSaveEveryField) {
  checkRandomDocuments("");
}

// Blob indices also where the loader leaves them as they are (override stashes, style override
// tables, ...): after load, save and reload each still names the bytes it named in the input.
TEST(NodeTreeBuilder, BlobIndicesTheLoaderDoesNotResolveKeepTheirBytes) {
  checkRandomDocuments("--stray");
}

}  // namespace
}  // namespace dataproc
