#include "dataproc/src/collab/collab.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/collab/collab_message_handler.h"
#include "dataproc/src/collab/offline_apply_controller.h"
#include "dataproc/src/collab/offline_store.h"
#include "dataproc/src/utils/decode_util.h"
#include "dataproc/tests/support/collab_fixture.h"
#include "dataproc/tests/support/version_documents.h"
#include "dataproc/tests/support/version_script.h"
#include "dataproc/tests/support/zstd_program.h"
#include "foundation/tests/log_capture.h"
#include "kiwi/tests/support/schema_bytes.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using testing::Bytes;
using testing::docNode;
using testing::NodeChangePtr;
using testing::NodeChanges;
using testing::phased;

using Phase = Collab::OfflineApplyController::Phase;

// Keeps the GUID generator's session in step, as the engine wires it.
struct GuidSessionFollower : CollabObserver {
  explicit GuidSessionFollower(std::shared_ptr<GUIDGenerator> guids) : guids_(std::move(guids)) {}
  void onSessionIdChanged(uint32_t id) override { guids_->onSessionChanged(id); }
  std::shared_ptr<GUIDGenerator> guids_;
};

Bytes joinRoom(uint32_t session, bool withSession = true) {
  Schema::Message message;
  message.set_type(8);
  if (withSession) message.set_sessionID(session);
  return testing::encodeMessage(message);
}

Bytes mutationBytes(std::optional<uint32_t> session, std::optional<uint32_t> ack, const NodeChanges& changes,
                    std::optional<bool> graft = std::nullopt,
                    const std::vector<std::shared_ptr<Schema::Blob>>& blobs = {}) {
  Schema::Message message;
  message.set_type(1);
  if (session) message.set_sessionID(*session);
  if (ack) message.set_ackID(*ack);
  auto mutation = std::make_shared<Schema::Mutation>();
  mutation->set_nodeChanges(changes);
  if (graft) mutation->set_pageGraft(*graft);
  if (!blobs.empty()) mutation->set_blobs(blobs);
  message.set_mutation(mutation);
  return testing::encodeMessage(message);
}

Bytes versionBytes(const testing::SampleDocument& doc, int64_t field15) {
  Schema::Message message;
  message.set_type(0);
  message.set_field15(field15);
  auto version = std::make_shared<Schema::Version>();
  version->set_nodeChanges(doc.changes);
  version->set_blobs(doc.blobs);
  message.set_version(version);
  return testing::encodeMessage(message);
}

// The word a field of a node change holds.
uint32_t wordOf(const NodeChangePtr& change, uint32_t field) {
  return change->fieldValue(field).value_or(0xFFFFFFFFu);
}

// A collaboration client over a real node tree, with an in-memory sender, offline store and task
// poster.
struct CollabScript {
  testing::BuildPipeline pipe;
  std::shared_ptr<MessageSender> sender = std::make_shared<MessageSender>();
  std::shared_ptr<testing::SentMessages> sent = std::make_shared<testing::SentMessages>();
  std::shared_ptr<testing::OfflineShelf> shelf = std::make_shared<testing::OfflineShelf>();
  std::shared_ptr<testing::ManualPoster> poster = std::make_shared<testing::ManualPoster>();
  std::shared_ptr<testing::RecordingObserver> observer = std::make_shared<testing::RecordingObserver>();
  std::shared_ptr<Collab> collab;

  CollabScript() {
    sender->addListener(sent);
    collab = std::make_shared<Collab>(pipe.commander, sender, pipe.guids);
    pipe.commander->addListener(collab);
    pipe.receiver->addListener(collab);
    collab->addObserver(observer);
    collab->addObserver(std::make_shared<GuidSessionFollower>(pipe.guids));
    collab->setOfflineIODelegate(std::make_unique<testing::ShelfIO>(shelf));
    collab->setOfflineTaskPoster(poster);
    collab->setTickIntervalMs(0);
  }

  void deliver(const Bytes& bytes, bool offlineReplay = false) {
    pipe.receiver->receiveMessage(bytes.data(), bytes.size(), offlineReplay);
  }
  uint8_t state() const { return collab->stateMachine().negotiationState(); }
  uint8_t phase() { return collab->offlineApplyController().phase(); }
  // The field words of a node of the tree (empty when the tree lacks it).
  std::map<uint32_t, uint32_t> node(uint32_t local, uint32_t session = 3) {
    auto all = pipe.nodeFields();
    auto at = all.find({session, local});
    return at == all.end() ? std::map<uint32_t, uint32_t>{} : at->second;
  }
  size_t nodeCount() { return pipe.nodeFields().size(); }
  // Connected, schema known, session joined, ticking; the version is next.
  void negotiateUpTo(uint32_t session) {
    collab->setConnectionState(kCollabConnected);
    collab->onSchemaReady();
    deliver(joinRoom(session));
    collab->tick();
  }
  // Negotiated with session 7 and the sample version built: the offline round has started.
  void enterReplay() {
    negotiateUpTo(7);
    deliver(versionBytes(testing::sampleDocument(), 1));
    collab->tick();
  }
  // Runs posted batch ticks until none is left.
  void runBatches() {
    while (poster->runOne()) {
    }
  }
  // Executes a change set as the editor's own command would.
  void runLocal(std::vector<ChangeItem> items, int32_t kind = 0,
                std::shared_ptr<const void> payload = nullptr) {
    struct Local : Command {
      ChangeSetPtr changes;
      void apply(ChangeSetPtr& out) override { out = changes; }
      void revert(ChangeSetPtr& out) override { out.reset(); }
    };
    auto command = std::make_shared<Local>();
    command->changes = std::make_shared<ChangeSet>();
    command->changes->kind = kind;
    command->changes->items = std::move(items);
    if (payload) {
      ChangeItem item;
      item.kind = 104;
      item.payload = std::move(payload);
      command->changes->items.push_back(std::move(item));
    }
    pipe.commander->execute(command, 16);
  }
};

// Offline changes kept from an earlier session: 1001 new frames on page 3:2, a rename of 3:10 and
// the removal of 3:12.
std::vector<OfflineData> earlierSession() {
  NodeChanges created;
  for (uint32_t local = 1000; local <= 2000; ++local)
    created.push_back(phased(docNode(local, 4, 2, "p" + std::to_string(local), "offline frame"), 0));
  return {testing::offlineRecord(created, 100),
          testing::offlineRecord({docNode(10, 0, 0, "", "renamed offline"), phased(docNode(12, 0), 1)}, 200)};
}

TEST(CollabScript, ConnectVersionOfflineRoundAndLiveTraffic) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.shelf->records = earlierSession();

  // Connect, schema, version request, join. The peer's schema knows a Message field 200 that this
  // build does not; the join carries it.
  s.collab->setConnectionState(kCollabConnected);
  EXPECT_EQ(s.state(), kNegotiationSchemaWaiting);
  Bytes peerSchema = kiwi::test_support::schemaBytes({{"Message",
                                                       2,
                                                       {{"sessionID", kiwi::BinarySchema::kTypeUint, 1},
                                                        {"type", kiwi::BinarySchema::kTypeUint, 3},
                                                        {"extra", kiwi::BinarySchema::kTypeUint, 200}}}});
  s.pipe.receiver->receiveSchema(peerSchema.data(), peerSchema.size());
  EXPECT_EQ(s.state(), kNegotiationVersionRequest);
  ASSERT_EQ(s.sent->ofType(0).size(), 1u);
  EXPECT_EQ(*s.sent->ofType(0)[0]->field15(), 0);
  s.deliver({3, 8, 1, 7, 0xC8, 0x01, 0x2A, 0});  // type 8, session 7, field 200 = 42
  EXPECT_EQ(s.collab->sessionId(), 7u);

  // From the first tick on, messages wait for the tick.
  s.collab->tick();
  s.deliver(versionBytes(testing::sampleDocument(), 42));
  EXPECT_EQ(s.collab->queuedRawMessages(), 1u);
  EXPECT_EQ(s.nodeCount(), 0u);
  s.collab->tick();
  EXPECT_EQ(s.nodeCount(), 8u);
  EXPECT_EQ(s.collab->lastField15(), 42u);
  EXPECT_EQ(s.state(), kNegotiationOfflineProcess);
  EXPECT_EQ(s.phase(), Phase::kLoading);
  EXPECT_EQ(s.shelf->loads, std::vector<uint32_t>{0});

  // The offline round: 1003 changes in four batches, one per posted tick after the first.
  s.shelf->answer();
  EXPECT_EQ(s.phase(), Phase::kApplying);
  EXPECT_EQ(s.nodeCount(), 8u + 1000u);
  s.collab->tick();  // collaboration ticks neither send nor advance the round
  EXPECT_EQ(s.sent->ofType(1).size(), 0u);
  s.runBatches();
  EXPECT_EQ(s.phase(), Phase::kIdle);
  EXPECT_EQ(s.state(), kNegotiationNormal);
  EXPECT_EQ(s.nodeCount(), 8u + 1001u - 1u);
  EXPECT_TRUE(s.node(12).empty());
  EXPECT_EQ(s.node(10)[5], wordOf(docNode(10, 0, 0, "", "renamed offline"), 5));
  EXPECT_EQ(s.shelf->finished, (std::vector<std::pair<uint32_t, bool>>{{0, true}}));
  EXPECT_TRUE(s.shelf->records.empty());
  std::vector<std::string> progress;
  for (const auto& e : s.observer->events)
    if (e.rfind("progress", 0) == 0) progress.push_back(e);
  EXPECT_EQ(progress,
            (std::vector<std::string>{"progress 1/4", "progress 2/4", "progress 3/4", "progress 4/4"}));
  EXPECT_TRUE(log.containsSubstring("[OfflineApplyController::applyChanges] apply in 4 batch(es), epoch=0"));

  // What the round applied goes to the server as one mutation, kept until confirmed.
  auto mutations = s.sent->ofType(1);
  ASSERT_EQ(mutations.size(), 1u);
  EXPECT_EQ(*mutations[0]->sessionID(), 7u);
  EXPECT_EQ(mutations[0]->mutation()->nodeChanges()->size(), 1003u);
  ASSERT_EQ(s.collab->localCache().size(), 1u);
  CollabMessageKey sentKey = s.collab->localCache().messages().begin()->first;
  EXPECT_FALSE(s.collab->isFullySynced());

  // Another user renames 3:10 (which our unconfirmed change also renamed) and hides it: only the
  // visibility lands.
  auto remote = docNode(10, 0, 0, "", "remote name");
  remote->set_visible(false);
  s.deliver(mutationBytes(9, 1, {remote}));
  s.collab->tick();
  EXPECT_EQ(s.node(10)[5], wordOf(docNode(10, 0, 0, "", "renamed offline"), 5));
  EXPECT_EQ(s.node(10)[6], 0u);
  EXPECT_EQ(s.collab->localCache().size(), 1u);

  // Our own echo confirms the message; the server placed 3:1500 elsewhere, and that wins.
  auto placed = docNode(1500, 0, 2, "zz");
  s.deliver(mutationBytes(sentKey.first, sentKey.second, {placed}));
  s.collab->tick();
  EXPECT_EQ(s.collab->localCache().size(), 0u);
  EXPECT_EQ(s.node(1500)[3], wordOf(placed, 3));
  EXPECT_TRUE(s.collab->isFullySynced());

  // A page graft streams new nodes in.
  auto page = phased(docNode(20, 2, 1, "c", "Grafted page"), 0);
  auto frame = phased(docNode(21, 4, 20, "a", "Grafted frame"), 0);
  auto notCreated = docNode(22, 4, 20, "b");
  s.deliver(mutationBytes(9, 2, {page, frame, notCreated}, true));
  s.collab->tick();
  EXPECT_FALSE(s.node(20).empty());
  EXPECT_FALSE(s.node(21).empty());
  EXPECT_TRUE(s.node(22).empty());

  // Disconnect: the epoch moves on and the observers hear it.
  s.collab->setConnectionState(kCollabDisconnected);
  EXPECT_EQ(s.state(), kNegotiationIdle);
  EXPECT_EQ(s.collab->negotiationEpoch(), 1u);
  EXPECT_EQ(s.observer->events.back(), "connection 1");
  EXPECT_TRUE(
      log.containsSubstring("[Collab] disconnected, negotiation_epoch incremented to 1, session_id=7"));
  EXPECT_FALSE(log.containsSubstring("discarded unprocessed messages"));  // nothing was queued
}

// Another user's mutation and a page graft written by kiwi-schema, each with its own blob list and
// blob indices in every place a node change can hold a blob record (override stashes, style
// override tables, behaviours, nested node changes, ...): once they landed, the saved version, and
// the version saved again after reloading it, hold every node change of the document and of both
// messages, each blob record with the bytes its index named in its own message.
TEST(CollabScript, BlobIndicesOfIncomingMutationsAndGraftsKeepTheirBytes) {
  if (!testing::versionScriptAvailable()) GTEST_SKIP() << "node with kiwi-schema is not installed";
  const std::string dir = ::testing::TempDir() + "/collab_traffic_" + std::to_string(::getpid());
  constexpr int kDocuments = 6;
  std::string output;
  ASSERT_TRUE(testing::runVersionScript(
      "generate --out " + dir + " --count " + std::to_string(kDocuments) + " --seed 11 --stray --traffic",
      output))
      << output;
  const Bytes peerSchema = testing::readFile(dir + "/peer_schema.bin");
  const Bytes ownSchema = testing::readFile(dir + "/own_schema.bin");
  for (int i = 0; i < kDocuments; ++i) {
    SCOPED_TRACE("document " + std::to_string(i));
    const std::string n = std::to_string(i);
    const std::string inputs =
        dir + "/doc" + n + ".bin " + dir + "/mutation" + n + ".bin " + dir + "/graft" + n + ".bin ";
    CollabScript s;
    s.collab->setConnectionState(kCollabConnected);
    s.pipe.receiver->receiveSchema(peerSchema.data(), peerSchema.size());
    s.deliver(joinRoom(7));
    s.collab->tick();
    s.deliver(testing::readFile(dir + "/doc" + n + ".bin"));
    s.collab->tick();
    s.shelf->answer();
    s.runBatches();
    ASSERT_EQ(s.state(), kNegotiationNormal);
    const size_t before = s.nodeCount();
    s.deliver(testing::readFile(dir + "/mutation" + n + ".bin"));
    s.collab->tick();
    s.deliver(testing::readFile(dir + "/graft" + n + ".bin"));
    s.collab->tick();
    EXPECT_GT(s.nodeCount(), before + 3);

    const std::string saved = dir + "/saved" + n + ".bin";
    Bytes savedBytes = s.pipe.builder->saveVersion();
    testing::writeFile(saved, savedBytes);
    EXPECT_TRUE(testing::runVersionScript("compare " + inputs + saved, output)) << output;

    ASSERT_TRUE(setBinarySchema(ownSchema.data(), ownSchema.size()));
    testing::BuildPipeline reloaded;
    Bytes compressed = testing::runZstd("-3", savedBytes);
    reloaded.receiver->receiveVersion(compressed.data(), compressed.size());
    ASSERT_TRUE(reloaded.tree->document());
    testing::writeFile(saved, reloaded.builder->saveVersion());
    EXPECT_TRUE(testing::runVersionScript("compare " + inputs + saved, output)) << output;
  }
  std::filesystem::remove_all(dir);
}

TEST(CollabScript, DisconnectMidBatchAppliesTheRestAndKeepsTheRecords) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.shelf->records = earlierSession();
  s.enterReplay();
  s.shelf->answer();
  s.poster->runOne();  // batch 2 of 4
  EXPECT_EQ(s.phase(), Phase::kApplying);
  s.deliver(mutationBytes(9, 1, {docNode(3, 0, 0, "", "never handled")}));

  s.collab->setConnectionState(kCollabDisconnected);
  // The rest was applied at once, nothing of it collected for sending, the records kept.
  EXPECT_EQ(s.nodeCount(), 8u + 1001u - 1u);
  EXPECT_EQ(s.phase(), Phase::kIdle);
  EXPECT_TRUE(s.collab->pendingOfflineChanges().empty());
  EXPECT_EQ(s.shelf->finished, (std::vector<std::pair<uint32_t, bool>>{{0, false}}));
  EXPECT_TRUE(
      log.containsSubstring("[OfflineApplyController::flushAndAbortIfActive] flushing remaining batches"));
  EXPECT_TRUE(log.containsSubstring(
      "[OfflineApplyController::abort] aborting offline apply, keeping cache for replay. applying_epoch=0, "
      "current_epoch=1"));
  EXPECT_TRUE(
      log.containsSubstring("[Collab] disconnected, discarded unprocessed messages: raw=1, decoded=0, "
                            "session_id=7"));
  EXPECT_EQ(s.shelf->records.size(), 3u);  // the two kept plus the (empty) unconfirmed flush
  EXPECT_EQ(s.observer->events.back(), "connection 1");
  EXPECT_FALSE(s.poster->runOne());
}

TEST(CollabScript, OfflineRoundEndsWhenTheFrontEndNeverAnswers) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.enterReplay();
  auto& controller = s.collab->offlineApplyController();
  ASSERT_EQ(controller.phase(), Phase::kLoading);
  controller.tick(collabNowNs());
  EXPECT_EQ(controller.phase(), Phase::kLoading);
  controller.tick(collabNowNs() + Collab::OfflineApplyController::kLoadTimeoutNs);
  EXPECT_EQ(controller.phase(), Phase::kIdle);
  EXPECT_EQ(s.state(), kNegotiationNormal);
  EXPECT_EQ(s.shelf->finished, (std::vector<std::pair<uint32_t, bool>>{{0, false}}));
  EXPECT_TRUE(
      log.containsSubstring("[OfflineApplyController::tick] offline data loading exceeded 10000ms, epoch=0"));
  // The answer that comes after all is refused and its records kept.
  s.shelf->answer();
  EXPECT_EQ(s.shelf->finished.back(), (std::pair<uint32_t, bool>{0, false}));
  EXPECT_TRUE(log.containsSubstring(
      "[OfflineApplyController::onOfflineDataReceived] rejecting io callback: phase=0"));
}

TEST(CollabScript, VersionDuringOfflineProcessRestartsTheRound) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.enterReplay();
  ASSERT_EQ(s.state(), kNegotiationOfflineProcess);
  s.deliver(versionBytes(testing::sampleDocument(), 2));
  s.collab->tick();
  EXPECT_TRUE(
      log.containsSubstring("[Collab] tree rebuilt during OFFLINE_PROCESS, restarting offline round"));
  EXPECT_EQ(s.collab->negotiationEpoch(), 1u);
  EXPECT_EQ(s.shelf->loads, (std::vector<uint32_t>{0, 1}));
  // The stale answer for epoch 0 is refused; epoch 1's is applied (no records: straight to normal).
  auto callback = s.shelf->pending;
  callback({}, 0);
  EXPECT_EQ(s.state(), kNegotiationOfflineProcess);
  s.shelf->answer(1);
  EXPECT_EQ(s.state(), kNegotiationNormal);
  EXPECT_EQ(s.shelf->finished.back(), (std::pair<uint32_t, bool>{1, true}));
}

TEST(CollabScript, LocalEditsDuringTheReplayJoinTheOfflineBatches) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.shelf->records = {testing::offlineRecord({docNode(10, 0, 0, "", "renamed offline")}, 100)};
  s.enterReplay();
  ASSERT_EQ(s.state(), kNegotiationOfflineProcess);
  s.runLocal({testing::recordOf(docNode(11, 0, 0, "", "edited during replay"))});
  s.collab->tick();
  EXPECT_TRUE(s.sent->ofType(1).empty());
  EXPECT_EQ(s.collab->pendingLocalChanges().size(), 1u);

  s.shelf->answer();
  EXPECT_TRUE(log.containsSubstring(
      "[OfflineApplyController::mergePendingLocalEdits] merged 1 pending local edit(s) into offline apply"));
  EXPECT_TRUE(s.collab->pendingLocalChanges().empty());
  EXPECT_EQ(s.state(), kNegotiationNormal);
  EXPECT_EQ(s.node(11)[5], wordOf(docNode(11, 0, 0, "", "edited during replay"), 5));
  auto sent = s.sent->ofType(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->mutation()->nodeChanges()->size(), 2u);
}

TEST(CollabScript, StalledReplayRestartsWithANewEpoch) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.enterReplay();
  s.collab->offlineApplyController().cancel();  // the round is gone, the state machine still replaying
  EXPECT_EQ(s.state(), kNegotiationOfflineProcess);
  s.collab->tick();
  EXPECT_TRUE(log.containsSubstring(
      "[OfflineApplyController::tick] stalled in OFFLINE_PROCESS with inactive offline epoch, epoch=0, "
      "current_epoch=0, restarting offline round"));
  EXPECT_EQ(s.collab->negotiationEpoch(), 1u);
  EXPECT_EQ(s.shelf->loads, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(s.phase(), Phase::kLoading);
}

TEST(CollabScript, DestroyedMidRoundKeepsTheRecordsAndIgnoresALateAnswer) {
  foundation::testing::LogCapture log;
  testing::BuildPipeline pipe;
  auto shelf = std::make_shared<testing::OfflineShelf>();
  shelf->records = {testing::offlineRecord({docNode(10, 0, 0, "", "kept")}, 100)};
  auto collab = std::make_unique<Collab>(pipe.commander, std::make_shared<MessageSender>(), pipe.guids);
  collab->setOfflineIODelegate(std::make_unique<testing::ShelfIO>(shelf));
  collab->setConnectionState(kCollabConnected);
  collab->onSchemaReady();
  Bytes version = versionBytes(testing::sampleDocument(), 1);
  collab->onRawMessage(version.data(), version.size(), false);
  ASSERT_EQ(collab->offlineApplyController().phase(), Phase::kLoading);
  auto late = shelf->pending;
  collab.reset();
  EXPECT_TRUE(log.containsSubstring(
      "[OfflineApplyController::abort] aborting offline apply, keeping cache for replay. "
      "applying_epoch=0, current_epoch=0"));
  EXPECT_EQ(shelf->finished, (std::vector<std::pair<uint32_t, bool>>{{0, false}}));
  // The front end's answer comes after the store is gone and does nothing.
  late(std::vector<OfflineData>(shelf->records), 0);
  EXPECT_EQ(shelf->records.size(), 1u);
  EXPECT_FALSE(log.containsSubstring("[OfflineStore::onDataLoaded]"));
}

TEST(CollabScript, HandlerRepliesJoinRoomAndUnsupportedTypes) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.deliver(joinRoom(7));
  s.deliver(joinRoom(0, false));  // a server fault: reported, the session id stays
  EXPECT_EQ(s.collab->sessionId(), 7u);
  EXPECT_TRUE(log.containsSubstring(
      "the client received a join room message, but it doesn't have a valid session id"));

  auto reply = [](uint32_t type, std::vector<std::shared_ptr<Schema::GUID>> starts) {
    Schema::Message message;
    message.set_type(type);
    std::vector<std::shared_ptr<Schema::SceneGraphQuery>> queries;
    for (auto& start : starts) {
      auto query = std::make_shared<Schema::SceneGraphQuery>();
      if (start) query->set_startingNode(start);
      queries.push_back(query);
    }
    message.set_sceneGraphQueries(queries);
    return testing::encodeMessage(message);
  };
  s.deliver(reply(10, {testing::guidOf(3, 2), nullptr, testing::guidOf(0, 0), testing::guidOf(3, 3)}));
  s.deliver(reply(13, {testing::guidOf(3, 2)}));
  s.deliver(reply(16, {nullptr}));
  Schema::Message odd;
  odd.set_type(5);
  s.deliver(testing::encodeMessage(odd));
  Schema::Message bareVersion;
  bareVersion.set_type(0);
  s.deliver(testing::encodeMessage(bareVersion));

  EXPECT_EQ(s.observer->events, (std::vector<std::string>{"session 7", "page reply 2", "delta reply 1",
                                                          "version handled false"}));
  EXPECT_TRUE(log.containsSubstring("SCENE_GRAPH_REPLY: query has no startingNode, skip"));
  EXPECT_TRUE(log.containsSubstring("[DocLoad] LIBRARY_UPDATE_REPLY: target_count=0"));
  EXPECT_TRUE(log.containsSubstring("unsupported message type: 5"));
  // The bare version arrived in idle: the state machine refuses it.
  EXPECT_TRUE(
      log.containsSubstring("[CollabStateMachine::onVersionMessageHandled] unexpected negotiation state: 0"));
}

TEST(CollabScript, MutationWithoutSessionOrAckIdIsAppliedAsAnotherUsersChange) {
  CollabScript s;
  s.enterReplay();
  s.shelf->answer();
  ASSERT_EQ(s.state(), kNegotiationNormal);
  // An unconfirmed local rename of 3:11 with the session's key.
  ChangeItem rename = testing::recordOf(docNode(11, 0, 0, "", "mine"));
  s.runLocal({rename});
  s.collab->tick();
  ASSERT_EQ(s.collab->localCache().size(), 1u);
  CollabMessageKey key = s.collab->localCache().messages().begin()->first;

  struct Case {
    const char* name;
    std::optional<uint32_t> session;
    std::optional<uint32_t> ack;
  } cases[] = {{"no session id", std::nullopt, key.second}, {"no ack id", key.first, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    foundation::testing::LogCapture log;
    auto change = docNode(11, 0, 0, "", "theirs");
    change->set_locked(true);
    s.deliver(mutationBytes(c.session, c.ack, {change}));
    s.collab->tick();
    EXPECT_TRUE(log.containsSubstring("applied as another user's change"));
    EXPECT_EQ(s.collab->localCache().size(), 1u);  // nothing confirmed
    // Our pending rename holds the field: the other user's name is dropped, the lock lands.
    EXPECT_EQ(s.node(11)[5], wordOf(docNode(11, 0, 0, "", "Vector"), 5));
    EXPECT_EQ(s.node(11)[7], 1u);
  }
}

TEST(CollabOutbound, PendingChangesFollowTheNegotiationState) {
  foundation::testing::LogCapture log;
  CollabScript s;
  auto sessionEntry = [](uint32_t session, std::vector<uint32_t> followed) {
    auto entry = std::make_shared<Schema::UserChange>();
    entry->set_sessionID(session);
    entry->set_followedSessionIDs(followed);
    return entry;
  };

  // Disconnected: local edits go to the offline store at once (before the first tick).
  s.runLocal({testing::recordOf(phased(docNode(30, 4, 2, "a", "made offline"), 0))});
  ASSERT_EQ(s.shelf->records.size(), 1u);
  EXPECT_EQ(s.shelf->records[0].items[0].nodeId, "3:30");

  // Waiting for the schema nothing leaves, and a flush refuses.
  s.collab->setConnectionState(kCollabConnected);
  s.collab->tick();
  s.runLocal({testing::recordOf(docNode(31, 0, 0, "", "edit"))});
  s.runLocal({}, 3, sessionEntry(7, {1}));
  EXPECT_FALSE(s.collab->flushUnconfirmedChanges());
  EXPECT_TRUE(log.containsSubstring("[Collab::flushUnconfirmedChanges] not in NORMAL/IDLE state, skip"));
  s.collab->tick();
  EXPECT_EQ(s.sent->types, std::vector<uint32_t>{});
  EXPECT_TRUE(s.collab->hasPendingWork());

  // In normal both go: the edits as a mutation, the presence entries folded into one.
  s.runLocal({}, 3, sessionEntry(7, {2, 3}));
  s.runLocal({}, 3, nullptr);  // a presence set without an entry
  s.collab->stateMachine().enterNormal();
  s.collab->tick();
  EXPECT_EQ(s.sent->types, (std::vector<uint32_t>{1, 7}));
  auto presence = s.sent->ofType(7)[0]->userChanges();
  ASSERT_TRUE(presence && presence->size() == 1u);
  EXPECT_EQ(*(*presence)[0]->followedSessionIDs(), (std::vector<uint32_t>{2, 3}));
  EXPECT_FALSE(s.collab->hasPendingWork());

  // Presence sets that hold no entry: nothing is sent and the list is emptied all the same.
  s.runLocal({}, 3, nullptr);
  s.collab->tick();
  EXPECT_EQ(s.sent->types.size(), 2u);
  EXPECT_TRUE(s.collab->pendingUserChanges().empty());

  // A create and a remove of one node cancel out: nothing is sent, the list is emptied.
  s.runLocal({testing::recordOf(phased(docNode(40, 4), 0)), testing::recordOf(phased(docNode(40, 0), 1))});
  ChangeItem emptyUpdate;
  emptyUpdate.guid = *testing::guidOf(3, 41);
  emptyUpdate.property = std::make_shared<entity::SharedProperty>();
  s.runLocal({emptyUpdate});
  s.collab->tick();
  EXPECT_EQ(s.sent->types.size(), 2u);
  EXPECT_FALSE(s.collab->hasPendingWork());

  // Flushing moves the unconfirmed mutation to the offline store, saved with the store's earlier
  // pending changes.
  ASSERT_EQ(s.collab->localCache().size(), 1u);
  EXPECT_TRUE(s.collab->flushUnconfirmedChanges());
  EXPECT_EQ(s.collab->localCache().size(), 0u);
  ASSERT_EQ(s.shelf->records.back().items.size(), 2u);
  EXPECT_EQ(s.shelf->records.back().items[0].nodeId, "3:30");
  EXPECT_EQ(s.shelf->records.back().items[1].nodeId, "3:31");
  EXPECT_FALSE(s.collab->flushUnconfirmedChanges());
  EXPECT_TRUE(log.containsSubstring("[Collab::flushUnconfirmedChanges] nothing to flush"));
}

TEST(CollabOutbound, SessionIdHandedOutAgainRepeatsKeysAndTheNewestMessageIsKept) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.negotiateUpTo(7);
  s.collab->stateMachine().enterNormal();
  s.runLocal({testing::recordOf(docNode(60, 0, 0, "", "first"))});
  s.collab->tick();
  ASSERT_EQ(s.collab->localCache().size(), 1u);
  CollabMessageKey first = s.collab->localCache().messages().begin()->first;
  // The server moves the client to session 8 and back to 7: the key counter starts over.
  s.deliver(joinRoom(8));
  s.deliver(joinRoom(7));
  s.collab->tick();
  s.runLocal({testing::recordOf(docNode(61, 0, 0, "", "second"))});
  s.collab->tick();
  EXPECT_EQ(log.count("[LocalCache::addMessage]message already exists, session_id: " +
                      std::to_string(first.first) + ", ack_id: " + std::to_string(first.second)),
            1);
  ASSERT_EQ(s.collab->localCache().size(), 1u);
  auto kept = s.collab->localCache().messages().begin()->second;
  EXPECT_EQ((*kept->mutation()->nodeChanges())[0]->guid()->localNumber(), 61u);
  EXPECT_EQ(s.sent->ofType(1).size(), 2u);
}

TEST(CollabInbound, EachMessageTakesExactlyOneRoute) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* log;   // a line the route writes
    uint32_t created;  // the node the route creates
  };
  auto frame = [](uint32_t local) { return phased(docNode(local, 4, 2, "z"), 0); };
  Schema::Message both;
  both.set_type(0);
  auto doc = testing::sampleDocument();
  auto version = std::make_shared<Schema::Version>();
  version->set_nodeChanges(doc.changes);
  version->set_blobs(doc.blobs);
  both.set_version(version);
  auto mutation = std::make_shared<Schema::Mutation>();
  mutation->set_nodeChanges({frame(70)});
  mutation->set_pageGraft(true);
  both.set_mutation(mutation);
  Case cases[] = {
      {"version and mutation: the version only", testing::encodeMessage(both),
       "[DocBuild] start VERSION build", 10},
      {"graft mark false: decoded, then the legacy graft", mutationBytes(9, 1, {frame(71)}, false),
       "[CollabMessageHandler] unexpected PageGraft Mutation in decoded path, fallback to legacy "
       "PageGraftCommand",
       71},
      {"graft mark true: streamed graft", mutationBytes(9, 1, {frame(72)}, true), nullptr, 72},
      {"no graft mark: another user's mutation", mutationBytes(9, 1, {frame(73)}), nullptr, 73},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollabScript s;
    s.deliver(versionBytes(testing::sampleDocument(), 1));
    foundation::testing::LogCapture log;
    s.deliver(c.bytes);
    EXPECT_FALSE(s.node(c.created).empty());
    EXPECT_TRUE(s.node(70).empty());
    if (c.log) EXPECT_TRUE(log.containsSubstring(c.log));
  }
}

TEST(CollabInbound, RawMessagesThatCannotBeReadAreDroppedWithTheirReport) {
  foundation::testing::LogCapture log;
  CollabScript s;
  s.deliver({0x01, 0x02});
  EXPECT_TRUE(log.containsSubstring("[Collab] parseMessage failed, size=2"));
  // A graft that cannot be read keeps the tree as it is; an offline-replay mark on it is reported.
  s.deliver(mutationBytes(9, 1, {phased(docNode(50, 4), 0)}, true), true);
  EXPECT_TRUE(log.containsSubstring("[Collab] inbound marked for offline replay but message is PageGraft"));
  EXPECT_FALSE(s.node(50).empty());
  Schema::Message join;
  join.set_type(8);
  join.set_sessionID(3);
  s.deliver(testing::encodeMessage(join), true);
  EXPECT_TRUE(log.containsSubstring("[Collab] inbound marked for offline replay but message type is 8"));
  EXPECT_EQ(s.collab->sessionId(), 3u);
}

}  // namespace
}  // namespace dataproc
