#include "dataproc/src/collab/offline_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataproc/src/utils/decode_util.h"
#include "dataproc/tests/support/collab_fixture.h"
#include "dataproc/tests/support/version_documents.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/tests/log_capture.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

using testing::docNode;
using testing::NodeChangePtr;
using testing::phased;

struct LoadRecorder : OfflineLoadDelegate {
  bool accept = true;
  std::vector<uint32_t> received;
  std::vector<NodeChangePtr> loaded;
  int loads = 0;
  bool onOfflineDataReceived(uint32_t epoch) override {
    received.push_back(epoch);
    return accept;
  }
  void onOfflineDataLoaded(std::vector<NodeChangePtr>&& changes, uint32_t) override {
    ++loads;
    loaded = std::move(changes);
  }
};

struct StoreFixture {
  std::shared_ptr<testing::OfflineShelf> shelf = std::make_shared<testing::OfflineShelf>();
  LoadRecorder delegate;
  std::unique_ptr<OfflineStore> store = std::make_unique<OfflineStore>();
  explicit StoreFixture(bool withIO = true) {
    store->setLoadDelegate(&delegate);
    if (withIO) store->setIODelegate(std::make_unique<testing::ShelfIO>(shelf));
  }
};

std::string describe(const NodeChangePtr& change) {
  if (!change) return "null";
  std::string out = entity::formatGuid(*change->guid()) + " " + nodePhaseName(*change);
  if (const std::string* name = change->name()) out += " " + *name;
  if (change->hasField(6)) out += " +visible";
  return out;
}

TEST(OfflineStore, LoadMergesRecordsOldestFirstAndSkipsBadItems) {
  foundation::testing::LogCapture log;
  StoreFixture f;
  auto created = phased(docNode(1, 4, 0, "", "old"), 0);
  created->set_visible(true);
  auto renamed = docNode(1, 0, 0, "", "new");
  auto other = docNode(2, 0, 0, "", "other");
  OfflineData newer = testing::offlineRecord({renamed}, 200);
  OfflineData older = testing::offlineRecord({created}, 100);
  older.items.insert(older.items.begin(), OfflineItem{"9:9", {0xFF, 0xFF, 0xFF}});
  older.items.push_back(OfflineItem{"3:2", testing::encodeChange(*other)});
  f.shelf->records = {newer, older};

  f.store->load(4);
  ASSERT_EQ(f.shelf->loads, std::vector<uint32_t>{4});
  f.shelf->answer();
  EXPECT_EQ(f.delegate.received, std::vector<uint32_t>{4});
  ASSERT_EQ(f.delegate.loaded.size(), 2u);
  EXPECT_EQ(describe(f.delegate.loaded[0]), "3:1 CREATED new +visible");
  EXPECT_EQ(describe(f.delegate.loaded[1]), "3:2 UPDATED other");
  EXPECT_TRUE(
      log.containsSubstring("[OfflineStore::onDataLoaded] failed to decode node change for node_id=9:9"));
  EXPECT_EQ(log.count("[OfflineStore::onDataLoaded] received 2 offline data entries, epoch=4"), 1);
  EXPECT_EQ(log.count("[OfflineStore::onDataLoaded] merged into 2 node changes, epoch=4"), 1);
  EXPECT_TRUE(f.store->pending().empty());
}

TEST(OfflineStore, LoadWithoutIODelegateStillCompletesTheRound) {
  foundation::testing::LogCapture log;
  StoreFixture f(false);
  f.store->load(2);
  EXPECT_EQ(log.count("[OfflineStore::load] io delegate is not set, ignore loading offline changes"), 1);
  EXPECT_EQ(f.delegate.received, std::vector<uint32_t>{2});
  EXPECT_EQ(f.delegate.loads, 1);
  EXPECT_TRUE(f.delegate.loaded.empty());
  // Saving without a delegate stores nothing and says so.
  f.store->savePendingChanges({docNode(1, 4)});
  f.store->saveUnconfirmedChanges({docNode(1, 4)});
  EXPECT_EQ(
      log.count("[OfflineStore::savePendingChanges] io delegate is not set, ignore storing offline changes"),
      1);
  EXPECT_EQ(
      log.count(
          "[OfflineStore::saveUnconfirmedChanges] io delegate is not set, ignore storing offline changes"),
      1);
  EXPECT_TRUE(f.store->pending().empty());
}

TEST(OfflineStore, SavedRecordsCarryMergedChangesAndSessionRules) {
  foundation::testing::LogCapture log;
  StoreFixture f;
  f.store->setSessionId(6);
  auto created = phased(docNode(1, 4, 0, "", "a"), 0);
  auto renamed = docNode(1, 0, 0, "", "b");
  f.store->savePendingChanges({created, nullptr, docNode(0, 4), renamed});
  ASSERT_EQ(f.shelf->records.size(), 1u);
  const OfflineData& record = f.shelf->records[0];
  EXPECT_EQ(record.sessionId, 6u);
  EXPECT_GT(record.timestamp, 1600000000);
  ASSERT_EQ(record.items.size(), 2u);
  EXPECT_EQ(record.items[0].nodeId, "3:1");
  EXPECT_EQ(record.items[1].nodeId, "3:1");
  auto second = decodeNodeChange(record.items[1].data.data(), record.items[1].data.size());
  EXPECT_EQ(describe(second), "3:1 CREATED b");
  // The inputs were merged as copies.
  EXPECT_EQ(describe(renamed), "3:1 UPDATED b");
  EXPECT_EQ(log.count("[OfflineStore::save] saving offline data: session_id=6, items=2"), 1);

  // Unconfirmed changes are saved as one record of the whole pending map, also when none arrive.
  f.store->saveUnconfirmedChanges({});
  ASSERT_EQ(f.shelf->records.size(), 2u);
  EXPECT_EQ(f.shelf->records[1].items.size(), 1u);
  EXPECT_EQ(
      log.count(
          "[OfflineStore::saveUnconfirmedChanges] storing 1 offline items from 0 unconfirmed node changes"),
      1);

  f.store->setSessionId(6);
  EXPECT_EQ(f.store->pending().size(), 1u);
  f.store->setSessionId(7);
  EXPECT_TRUE(f.store->pending().empty());
  f.store->saveUnconfirmedChanges({});
  EXPECT_TRUE(f.shelf->records.back().items.empty());
}

TEST(OfflineStore, RefusedEpochKeepsPendingMapAndLateCallbackIsHarmless) {
  StoreFixture f;
  f.store->savePendingChanges({docNode(1, 0, 0, "", "x")});
  f.delegate.accept = false;
  f.store->load(1);
  f.shelf->answer();
  EXPECT_EQ(f.delegate.received, std::vector<uint32_t>{1});
  EXPECT_EQ(f.delegate.loads, 0);
  EXPECT_EQ(f.store->pending().size(), 1u);

  // The front end answers after the store is gone.
  f.delegate.accept = true;
  f.store->load(2);
  auto callback = f.shelf->pending;
  f.store.reset();
  ASSERT_TRUE(callback);
  callback({}, 2);
  EXPECT_EQ(f.delegate.received, std::vector<uint32_t>{1});
}

}  // namespace
}  // namespace dataproc
