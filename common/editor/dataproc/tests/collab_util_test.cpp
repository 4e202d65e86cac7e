#include "dataproc/src/utils/collab_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataproc/src/collab/collab_cache.h"
#include "dataproc/tests/support/collab_fixture.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/version_script.h"
#include "dataproc/tests/support/zstd_program.h"
#include "entity/src/property/property.h"
#include "foundation/tests/log_capture.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using testing::docNode;
using testing::guidOf;
using testing::NodeChangePtr;

std::shared_ptr<Schema::Message> mutationMessage(uint32_t session, uint32_t ack,
                                                 std::vector<NodeChangePtr> changes,
                                                 bool withMutation = true) {
  auto message = std::make_shared<Schema::Message>();
  message->set_type(1);
  message->set_sessionID(session);
  message->set_ackID(ack);
  if (withMutation) {
    auto mutation = std::make_shared<Schema::Mutation>();
    mutation->set_nodeChanges(changes);
    message->set_mutation(mutation);
  }
  return message;
}

std::vector<CollabMessageKey> keys(const LocalCache& cache) {
  std::vector<CollabMessageKey> out;
  for (const auto& [key, message] : cache.messages()) out.push_back(key);
  return out;
}

TEST(LocalCache, ConfirmDropsOlderMessagesAndKeepsNewerOnes) {
  foundation::testing::LogCapture log;
  LocalCache cache;
  cache.addMessage(mutationMessage(0x80000000u, 1, {}));
  cache.addMessage(mutationMessage(2, 7, {}));
  cache.addMessage(mutationMessage(3, 1, {}));
  cache.addMessage(mutationMessage(2, 5, {}));
  auto presence = mutationMessage(4, 4, {});
  presence->set_type(7);
  cache.addMessage(presence);
  // Unsigned order: session 0x80000000 sorts last; the presence message never enters.
  EXPECT_EQ(keys(cache), (std::vector<CollabMessageKey>{{2, 5}, {2, 7}, {3, 1}, {0x80000000u, 1}}));

  cache.confirm({2, 6});  // between cached keys: nothing happens
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_TRUE(log.texts().empty());

  cache.confirm({2, 7});
  EXPECT_EQ(keys(cache), (std::vector<CollabMessageKey>{{3, 1}, {0x80000000u, 1}}));
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{"message drop detected: message (2:5) was discarded, because "
                                      "newer confirmed message(2:7) arrived"}));
  EXPECT_EQ(cache.find({9, 9}), nullptr);
  EXPECT_TRUE(log.containsSubstring("message not found: session_id = 9, ack_id = 9"));

  // The key with the high session bit is the newest: confirming it drops (3,1).
  cache.confirm({0x80000000u, 1});
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(
      log.texts().back(),
      "message drop detected: message (3:1) was discarded, because newer confirmed message(2147483648:1) "
      "arrived");
}

TEST(LocalCache, RepeatedKeyIsLoggedAndReplacesTheEntry) {
  foundation::testing::LogCapture log;
  LocalCache cache;
  auto first = mutationMessage(5, 1, {docNode(1, 4)});
  auto second = mutationMessage(5, 1, {docNode(2, 4)});
  cache.addMessage(first);
  cache.addMessage(second);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find({5, 1}), second);
  EXPECT_EQ(log.count("[LocalCache::addMessage]message already exists, session_id: 5, ack_id: 1"), 1);
}

TEST(LocalCache, DrainReturnsNodeChangesInKeyOrderAndEmpties) {
  foundation::testing::LogCapture log;
  LocalCache cache;
  auto a = docNode(1, 4);
  auto b = docNode(2, 4);
  auto c = docNode(3, 4);
  cache.addMessage(mutationMessage(2, 9, {c}));
  cache.addMessage(mutationMessage(2, 1, {a, b}));
  cache.addMessage(mutationMessage(2, 4, {}, false));  // no payload: counted, contributes nothing
  auto drained = cache.drainUnconfirmedNodeChanges();
  EXPECT_EQ(drained, (std::vector<NodeChangePtr>{a, b, c}));
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(
      log.count(
          "[LocalCache::drainUnconfirmedNodeChanges] drained 3 node changes from 3 unconfirmed messages"),
      1);
  EXPECT_TRUE(cache.drainUnconfirmedNodeChanges().empty());
  EXPECT_EQ(
      log.count(
          "[LocalCache::drainUnconfirmedNodeChanges] drained 0 node changes from 0 unconfirmed messages"),
      1);
}

// What a fold left for a node: absent, empty, or phase name, name and the marks of the extra fields.
std::string describe(OfflineChangeMap& map, uint32_t local) {
  auto* slot = map.find(*guidOf(3, local));
  if (!slot) return "absent";
  if (!*slot) return "empty";
  const Schema::NodeChange& change = **slot;
  std::string out = nodePhaseName(change);
  if (const std::string* name = change.name()) out += " " + *name;
  if (change.hasField(6)) out += " +visible";
  if (change.hasField(4)) out += " type";
  return out;
}

TEST(StoreOfflineChanges, FoldsEveryPhasePair) {
  // The stored change carries name "old" and field 6; the incoming one name "new".
  auto stored = [](const std::string& kind) -> std::vector<NodeChangePtr> {
    auto change = docNode(1, 0, 0, "", "old");
    change->set_visible(true);
    if (kind == "none") return {};
    if (kind == "C" || kind == "empty") change->set_phase(Schema::NodePhase(0));
    if (kind == "R") change->set_phase(Schema::NodePhase(1));
    if (kind != "empty") return {change};
    auto removal = docNode(1, 0);
    removal->set_phase(Schema::NodePhase(1));
    return {change, removal};
  };
  auto incoming = [](const std::string& kind) {
    auto change = docNode(1, kind == "Ut" ? 4 : 0, 0, "", "new");
    if (kind == "C") change->set_phase(Schema::NodePhase(0));
    if (kind == "R") change->set_phase(Schema::NodePhase(1));
    return change;
  };
  struct Case {
    const char* stored;
    const char* incoming;
    const char* result;
    const char* conflict;
  } cases[] = {
      {"none", "Ut", "UPDATED new type", nullptr},
      {"none", "U", "UPDATED new", nullptr},
      {"none", "C", "CREATED new", nullptr},
      {"none", "R", "REMOVED new", nullptr},
      {"empty", "Ut", "empty", "[storeOfflineChanges] conflict detected, node( 3:1) UPDATED before create"},
      {"empty", "U", "empty", "[storeOfflineChanges] conflict detected, node( 3:1) UPDATED before create"},
      {"empty", "C", "CREATED new", nullptr},
      {"empty", "R", "empty", "[storeOfflineChanges] conflict detected, node( 3:1) REMOVED before create"},
      {"C", "Ut", "CREATED new type", nullptr},
      {"C", "U", "CREATED new +visible", nullptr},
      {"C", "C", "CREATED old +visible",
       "[storeOfflineChanges] conflict detected, node( 3:1) CREATED after CREATED"},
      {"C", "R", "empty", nullptr},
      {"R", "Ut", "REMOVED old +visible",
       "[LocalCache::storeOfflineChanges] conflict detected, node( 3:1) UPDATED after REMOVED"},
      {"R", "U", "REMOVED old +visible",
       "[LocalCache::storeOfflineChanges] conflict detected, node( 3:1) UPDATED after REMOVED"},
      {"R", "C", "UPDATED new", nullptr},
      {"R", "R", "REMOVED old +visible",
       "[LocalCache::storeOfflineChanges] conflict detected, node( 3:1) REMOVED after REMOVED"},
      {"U", "Ut", "UPDATED new type", nullptr},
      {"U", "U", "UPDATED new +visible", nullptr},
      {"U", "C", "UPDATED old +visible",
       "[storeOfflineChanges] conflict detected, node( 3:1) CREATED after UPDATED"},
      {"U", "R", "REMOVED new +visible", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " then " + c.incoming);
    OfflineChangeMap map;
    for (const auto& change : stored(c.stored)) storeOfflineChanges(map, change);
    foundation::testing::LogCapture log;
    auto result = storeOfflineChanges(map, incoming(c.incoming));
    EXPECT_EQ(describe(map, 1), c.result);
    EXPECT_EQ(result == nullptr, std::string(c.result) == "empty");
    if (c.conflict) {
      EXPECT_EQ(log.texts(), std::vector<std::string>{c.conflict});
    } else {
      EXPECT_TRUE(log.texts().empty());
    }
  }
}

TEST(StoreOfflineChanges, IgnoresChangesWithoutGuidAndKeepsFirstMetOrder) {
  OfflineChangeMap map;
  EXPECT_EQ(storeOfflineChanges(map, nullptr), nullptr);
  EXPECT_EQ(storeOfflineChanges(map, docNode(0, 4)), nullptr);
  EXPECT_TRUE(map.empty());
  for (uint32_t local : {5u, 2u, 9u, 2u}) storeOfflineChanges(map, docNode(local, 0, 0, "", "n"));
  std::vector<uint32_t> order;
  for (const auto& change : map.changes()) order.push_back(change->guid()->localNumber());
  EXPECT_EQ(order, (std::vector<uint32_t>{5, 2, 9}));
}

TEST(ChangeRecords, KindFollowsPhaseTypeAndParentAndRoundTrips) {
  auto created = docNode(1, 4, 2, "a", "made");
  created->set_phase(Schema::NodePhase(0));
  auto removed = docNode(2, 0);
  removed->set_phase(Schema::NodePhase(1));
  auto retyped = docNode(3, 10, 2, "b");
  auto moved = docNode(4, 0, 2, "c");
  auto renamed = docNode(5, 0, 0, "", "renamed");
  struct Case {
    NodeChangePtr change;
    int32_t kind;
  } cases[] = {{created, 2}, {removed, 1}, {retyped, 4}, {moved, 3}, {renamed, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ChangeItem record;
    nodeChangeToRecord(c.change, record);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.guid.localNumber(), c.change->guid()->localNumber());
    EXPECT_EQ(record.property == nullptr, c.kind == 1);
    if (record.property) {
      EXPECT_NE(record.property->fieldValue(1).value_or(0xFFFFFFFFu), 0xFFFFFFFFu);
      ASSERT_TRUE(record.property->nodeId());
      EXPECT_EQ(record.property->nodeId()->guid().localNumber(), c.change->guid()->localNumber());
    }
    Schema::NodeChange back;
    recordToNodeChange(record, back);
    // The round trip gives the change back field by field (removals keep only guid and phase).
    auto expected = testing::fieldsByGuid({c.change});
    if (c.kind == 1) expected.begin()->second = {{2, 1}};
    EXPECT_EQ(testing::fieldsByGuid({std::make_shared<Schema::NodeChange>(back)}), expected);
  }
}

TEST(MergeUserChange, LaterFieldsWinAndUntouchedFieldsStay) {
  auto first = std::make_shared<Schema::UserChange>();
  first->set_sessionID(4);
  first->set_field3("kept");
  first->set_followedSessionIDs({1});
  first->set_field21(false);
  auto later = std::make_shared<Schema::UserChange>();
  later->set_sessionID(5);
  later->set_field3("not merged");
  later->set_followedSessionIDs({2, 3});
  later->set_field15(guidOf(1, 2));
  mergeUserChange(first, later);
  EXPECT_EQ(*first->sessionID(), 5u);
  EXPECT_EQ(*first->field3(), "kept");
  EXPECT_EQ(*first->followedSessionIDs(), (std::vector<uint32_t>{2, 3}));
  EXPECT_FALSE(*first->field21());
  EXPECT_EQ(first->field15(), later->field15());

  // Without a session id on either side nothing changes.
  auto anonymous = std::make_shared<Schema::UserChange>();
  anonymous->set_followedSessionIDs({9});
  mergeUserChange(first, anonymous);
  EXPECT_EQ(*first->followedSessionIDs(), (std::vector<uint32_t>{2, 3}));
}

// Presence entries with every field set, written by kiwi-schema: merging an entry that carries only
// field p into a full one changes field p alone, and only at the merged positions; the script
// compares every field of every result with the inputs.
TEST(MergeUserChange, OnlyTheMergedPositionsTakeTheNextValue) {
  if (!testing::versionScriptAvailable()) GTEST_SKIP() << "node with kiwi-schema is not installed";
  const std::string dir = ::testing::TempDir() + "/user_changes_" + std::to_string(::getpid());
  std::string output;
  ASSERT_TRUE(testing::runVersionScript("userchanges --out " + dir, output)) << output;
  auto decode = [](const testing::Bytes& bytes) {
    auto entry = std::make_shared<Schema::UserChange>();
    kiwi::ByteBuffer bb(bytes.data(), bytes.size());
    EXPECT_TRUE(entry->decode(bb, nullptr));
    return entry;
  };
  const testing::Bytes base = testing::readFile(dir + "/base.bin");
  int merged = 0;
  for (int p = 2; std::filesystem::exists(dir + "/next" + std::to_string(p) + ".bin"); ++p, ++merged) {
    auto accumulated = decode(base);
    mergeUserChange(accumulated, decode(testing::readFile(dir + "/next" + std::to_string(p) + ".bin")));
    kiwi::ByteBuffer bb;
    ASSERT_TRUE(accumulated->encode(bb));
    testing::writeFile(dir + "/merged" + std::to_string(p) + ".bin",
                       testing::Bytes(bb.data(), bb.data() + bb.size()));
  }
  EXPECT_GE(merged, 30);
  EXPECT_TRUE(testing::runVersionScript("check-merge " + dir, output)) << output;
  std::filesystem::remove_all(dir);
}

TEST(MessageSender, MovesBlobsOutOfACopyAndEveryListenerGetsTheBytes) {
  auto sentA = std::make_shared<testing::SentMessages>();
  auto sentB = std::make_shared<testing::SentMessages>();
  MessageSender sender;
  sender.addListener(sentA);
  sender.addListener(sentB);

  // A vector node whose path carries its commands in memory.
  auto path = std::make_shared<Schema::Path>();
  path->set_windingRule(0);
  path->set_commands(std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{7, 7, 7}));
  auto vector = docNode(1, 6);
  vector->set_fillGeometry({path});
  auto plain = docNode(2, 4);
  auto message = mutationMessage(3, 1, {vector, plain});
  auto cachedMutation = message->mutation();
  sender.send(message);

  ASSERT_EQ(sentA->messages.size(), 1u);
  ASSERT_TRUE(sentA->messages[0]);
  EXPECT_EQ(sentA->types, std::vector<uint32_t>{1});
  EXPECT_EQ(sentB->types, std::vector<uint32_t>{1});
  auto sent = sentA->messages[0]->mutation();
  ASSERT_TRUE(sent && sent->blobs());
  ASSERT_EQ(sent->blobs()->size(), 1u);
  EXPECT_EQ((*sent->blobs())[0]->bytes(), (std::vector<uint8_t>{7, 7, 7}));
  const auto* geometry = (*sent->nodeChanges())[0]->fillGeometry();
  ASSERT_TRUE(geometry);
  ASSERT_TRUE((*geometry)[0]->commandsBlob());
  EXPECT_EQ(*(*geometry)[0]->commandsBlob(), 0u);
  // The node change other holders keep still has its commands.
  const auto* kept = (*cachedMutation->nodeChanges())[0]->fillGeometry();
  ASSERT_TRUE(kept && (*kept)[0]->commands());
  EXPECT_EQ(cachedMutation->blobs(), nullptr);
}

}  // namespace
}  // namespace dataproc
