#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/collab/offline_apply_controller.h"
#include "dataproc/src/commands/offline_command.h"
#include "dataproc/src/commands/page_graft_command.h"
#include "dataproc/src/commands/user_changes_command.h"
#include "dataproc/tests/support/collab_fixture.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/zstd_program.h"
#include "entity/src/property/property.h"
#include "foundation/tests/log_capture.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using testing::Bytes;
using testing::docNode;
using testing::NodeChangePtr;
using testing::NodeChanges;
using testing::phased;

std::shared_ptr<Schema::Mutation> mutationOf(const NodeChanges& changes,
                                             const std::vector<std::shared_ptr<Schema::Blob>>& blobs = {},
                                             bool graft = true) {
  auto mutation = std::make_shared<Schema::Mutation>();
  mutation->set_nodeChanges(changes);
  if (!blobs.empty()) mutation->set_blobs(blobs);
  if (graft) mutation->set_pageGraft(true);
  return mutation;
}

Bytes graftBytes(const std::shared_ptr<Schema::Mutation>& mutation) {
  Schema::Message message;
  message.set_type(1);
  message.set_sessionID(9);
  message.set_ackID(1);
  message.set_mutation(mutation);
  return testing::encodeMessage(message);
}

// (kind, guid local, field words but 1) of every record.
using RecordView = std::vector<std::tuple<int32_t, uint32_t, std::map<uint32_t, uint32_t>>>;
RecordView view(const ChangeSetPtr& changes) {
  RecordView out;
  if (!changes) return out;
  for (const auto& item : changes->items) {
    std::map<uint32_t, uint32_t> fields;
    if (item.property)
      for (const auto& pair : item.property->fields())
        if (pair.field != 1) fields[pair.field] = pair.value;
    out.emplace_back(item.kind, item.guid.localNumber(), fields);
  }
  return out;
}

// A graft of a page, a frame and a vector whose path lies in the mutation's second blob, with an
// update and a removal that a graft leaves out.
std::shared_ptr<Schema::Mutation> sampleGraft() {
  auto vector = phased(docNode(22, 6, 21, "b", "Vector"), 0);
  vector->set_fillGeometry({testing::blobPath(1)});
  return mutationOf({phased(docNode(20, 2, 1, "c", "Page"), 0), phased(docNode(21, 4, 20, "a", "Frame"), 0),
                     vector, docNode(23, 0, 0, "", "update"), phased(docNode(24, 0), 1)},
                    {testing::blobOf({1}), testing::blobOf({4, 5, 6})});
}

TEST(PageGraftCommand, StreamingAndDecodedPathsGiveTheSameCreatedRecords) {
  testing::enginePools();
  Bytes plain = graftBytes(sampleGraft());
  Bytes compressed = testing::compress(plain);
  ChangeSetPtr decoded = PageGraftCommand(sampleGraft()).execute();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, 1);
  EXPECT_EQ(decoded->command, 3);
  EXPECT_EQ(decoded->origin, 17);
  RecordView expected = view(decoded);
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(std::get<1>(expected[2]), 22u);
  for (const Bytes* bytes : {&plain, &compressed}) {
    SCOPED_TRACE(bytes == &plain ? "plain" : "zstd");
    PageGraftCommand command(bytes->data(), bytes->size());
    ChangeSetPtr streamed = command.execute();
    ASSERT_TRUE(streamed);
    EXPECT_EQ(view(streamed), expected);
    EXPECT_EQ(streamed->command, 3);
    // The raw bytes are gone once grafted: a second run has nothing to work from.
    EXPECT_EQ(command.execute(), nullptr);
  }
  // Every record's property set names its node.
  for (const auto& item : decoded->items) {
    ASSERT_TRUE(item.property->nodeId());
    EXPECT_EQ(item.property->nodeId()->guid().localNumber(), item.guid.localNumber());
  }
}

TEST(PageGraftCommand, EdgeCases) {
  foundation::testing::LogCapture log;
  testing::enginePools();
  // Nothing created: an empty change set, not a null one.
  auto updates = mutationOf({docNode(30, 0, 0, "", "u"), phased(docNode(31, 0), 1)});
  Bytes updateBytes = graftBytes(updates);
  ChangeSetPtr none = PageGraftCommand(updateBytes.data(), updateBytes.size()).execute();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->items.empty());
  ASSERT_TRUE(PageGraftCommand(updates).execute());

  // A node that refers to a blob the graft lacks is reported and left out; the others stay.
  auto path = phased(docNode(32, 6), 0);
  path->set_fillGeometry({testing::blobPath(0)});
  auto noBlobs = mutationOf({path, phased(docNode(33, 4), 0)});
  Bytes noBlobBytes = graftBytes(noBlobs);
  EXPECT_EQ(view(PageGraftCommand(noBlobBytes.data(), noBlobBytes.size()).execute()).size(), 1u);

  // A decoded node change without guid is skipped with a warning.
  EXPECT_EQ(
      view(PageGraftCommand(mutationOf({phased(docNode(0, 4), 0), phased(docNode(34, 4), 0)})).execute())
          .size(),
      1u);
  EXPECT_EQ(log.count("[PageGraftCommand] nodeChange missing guid, skip"), 1);

  // Unreadable bytes: the first pass fails and the command keeps its bytes.
  Bytes broken = graftBytes(sampleGraft());
  broken.resize(broken.size() / 2);
  PageGraftCommand command(broken.data(), broken.size());
  EXPECT_EQ(command.execute(), nullptr);
  EXPECT_EQ(log.count("[PageGraftCommand] first pass: parseMessage failed"), 1);
  EXPECT_EQ(command.execute(), nullptr);
  EXPECT_EQ(log.count("[PageGraftCommand] first pass: parseMessage failed"), 2);

  // A decoded command without mutation or node changes yields nothing.
  EXPECT_EQ(PageGraftCommand(std::shared_ptr<Schema::Mutation>()).execute(), nullptr);
  EXPECT_EQ(PageGraftCommand(mutationOf({})).execute(), nullptr);
}

TEST(OfflineCommand, RecordKindsFollowTheNodeChanges) {
  foundation::testing::LogCapture log;
  testing::enginePools();
  auto path = docNode(44, 6);
  path->set_fillGeometry({testing::blobPath(5)});  // outside the list: dropped with a report
  OfflineCommand command({mutationOf({phased(docNode(40, 4, 2, "a"), 0), phased(docNode(41, 0), 1),
                                      docNode(42, 0, 2, "b"), docNode(43, 10), path},
                                     {testing::blobOf({1})}, false),
                          std::make_shared<Schema::Mutation>(), nullptr});
  ChangeSetPtr changes = command.execute();
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->kind, 2);
  EXPECT_EQ(changes->command, 0);
  std::vector<int32_t> kinds;
  for (const auto& item : changes->items) kinds.push_back(item.kind);
  EXPECT_EQ(kinds, (std::vector<int32_t>{2, 1, 3, 4}));
  EXPECT_EQ(log.count("[offline] OfflineCommand::execute: 3"), 1);

  EXPECT_EQ(OfflineCommand({}).execute(), nullptr);
  EXPECT_EQ(log.count("[offline] OfflineCommand::execute: 0"), 1);

  // The remote form: the same records, kind 1, no log line.
  ChangeSetPtr remote = RemoteMutationCommand({mutationOf({phased(docNode(45, 4), 0)}, {}, false)}).execute();
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->kind, 1);
  EXPECT_EQ(view(remote).size(), 1u);
}

TEST(OfflineApplyBatches, CutByPhaseAboveOneThousand) {
  auto changes = [](size_t created, size_t updated, size_t removed, bool interleave) {
    NodeChanges out;
    uint32_t local = 1;
    for (size_t i = 0; i < created; ++i) out.push_back(phased(docNode(local++, 4), 0));
    for (size_t i = 0; i < updated; ++i) out.push_back(docNode(local++, 0, 0, "", "u"));
    for (size_t i = 0; i < removed; ++i) out.push_back(phased(docNode(local++, 0), 1));
    if (interleave) std::reverse(out.begin(), out.end());
    return out;
  };
  struct Case {
    const char* name;
    NodeChanges changes;
    std::vector<size_t> sizes;
  } cases[] = {
      {"2500 created, 10 updated, 3 removed", changes(2500, 10, 3, true), {1000, 1000, 500, 10, 3}},
      {"exactly 1000 mixed", changes(990, 7, 3, true), {1000}},
      {"1001 updated", changes(0, 1001, 0, false), {1000, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto batches = Collab::OfflineApplyController::cutIntoBatches(c.changes);
    std::vector<size_t> sizes;
    for (const auto& batch : batches) sizes.push_back(batch->nodeChanges()->size());
    EXPECT_EQ(sizes, c.sizes);
    if (c.sizes.size() == 1) EXPECT_EQ(*batches[0]->nodeChanges(), c.changes);  // order kept
    if (c.sizes.size() == 5) {
      EXPECT_EQ(*(*batches[0]->nodeChanges())[0]->phase(), 0u);
      EXPECT_FALSE((*batches[3]->nodeChanges())[0]->phase());
      EXPECT_EQ(*(*batches[4]->nodeChanges())[0]->phase(), 1u);
    }
  }
}

}  // namespace
}  // namespace dataproc
