#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "dataproc/src/display/display_write_lock.h"
#include "dataproc/src/tree/data_cache.h"
#include "dataproc/src/tree/hierarchy_index.h"
#include "dataproc/src/tree/node_cache.h"
#include "dataproc/src/tree/patch.h"
#include "dataproc/src/tree/thread_contract.h"
#include "dataproc/src/tree/tree_rw_lock.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "foundation/tests/log_capture.h"

namespace dataproc {
namespace {

using testing::makeNode;
using testing::nodeProperty;
using testing::plainId;
using LogCapture = foundation::testing::LogCapture;

class EnabledLock {
 public:
  EnabledLock() { TreeLock::setEnabled(true); }
  ~EnabledLock() { TreeLock::setEnabled(false); }
};

std::shared_ptr<entity::SharedProperty> fields(std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
  auto p = std::make_shared<entity::SharedProperty>();
  for (auto [f, v] : values) p->set(f, v);
  return p;
}

// ---- lock suspension and pumping ----

TEST(TreeReadSuspensionTest, RestoresDepthAndGivesBackTheSharedHold) {
  {
    TreeReadSuspension idle;  // nothing held: nothing changes
    EXPECT_EQ(TreeLock::readDepth(), 0);
  }
  EXPECT_EQ(TreeLock::readDepth(), 0);
  {
    // Switch off: only the depth is saved and restored.
    TreeReadLock a;
    TreeReadLock b;
    {
      TreeReadSuspension suspended;
      EXPECT_EQ(TreeLock::readDepth(), 0);
    }
    EXPECT_EQ(TreeLock::readDepth(), 2);
  }
  EnabledLock on;
  TreeReadLock outer;
  TreeReadLock inner;
  EXPECT_EQ(TreeLock::heldReaders(), 1);
  std::atomic<bool> written{false};
  std::future<void> writer;
  {
    TreeReadSuspension suspended;
    EXPECT_EQ(TreeLock::readDepth(), 0);
    EXPECT_EQ(TreeLock::heldReaders(), 0);
    // A writer on another thread gets through while this thread is suspended.
    writer = std::async(std::launch::async, [&] {
      TreeWriteLock write;
      written = true;
    });
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  EXPECT_TRUE(written);
  EXPECT_EQ(TreeLock::readDepth(), 2);
  EXPECT_EQ(TreeLock::heldReaders(), 1);
}

std::atomic<int> gPumps{0};
void countPump() {
  ++gPumps;
}

TEST(TreeRwLockPumpTest, WaitingThreadPumpsOnlyWhenAllowed) {
  EnabledLock on;
  TreeLock::setPumpHook(countPump);
  gPumps = 0;
  std::promise<void> release;
  std::promise<void> held;
  std::thread reader([&] {
    TreeReadLock read;
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  auto writer = std::async(std::launch::async, [] {
    TreeLock::setThreadMayPump(true);
    TreeWriteLock write;
    TreeLock::setThreadMayPump(false);
  });
  while (gPumps.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release.set_value();
  writer.get();
  reader.join();
  EXPECT_GE(gPumps.load(), 3);
  // A thread without permission waits without pumping.
  int before = gPumps.load();
  std::promise<void> release2;
  std::promise<void> held2;
  std::thread reader2([&] {
    TreeReadLock read;
    held2.set_value();
    release2.get_future().wait();
  });
  held2.get_future().wait();
  auto writer2 = std::async(std::launch::async, [] { TreeWriteLock write; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release2.set_value();
  writer2.get();
  reader2.join();
  EXPECT_EQ(gPumps.load(), before);
  TreeLock::setPumpHook(nullptr);
}

// ---- thread contract and display write lock ----

TEST(ThreadContractTest, ReportsForeignThreadsOncePerName) {
  LogCapture log;
  ThreadContract unbound;
  ThreadContract owned(current_thread_id());
  static const char kOp[] = "ThreadContractTest::op";
  static const char kOther[] = "ThreadContractTest::other";
  unbound.check(kOp);
  owned.check(kOp);
  EXPECT_EQ(log.count(std::string("thread contract violated at ") + kOp), 0);
  std::async(std::launch::async, [&] {
    unbound.check(kOp);
    owned.check(kOp);
    owned.check(kOp);
  }).get();
  EXPECT_EQ(log.count(std::string("thread contract violated at ") + kOp), 1);
  // While blocking is on, foreign threads are allowed.
  {
    EnabledLock on;
    std::async(std::launch::async, [&] { owned.check(kOther); }).get();
  }
  EXPECT_EQ(log.count(std::string("thread contract violated at ") + kOther), 0);
  EXPECT_FALSE(ThreadContract::lockingRequired());
}

TEST(ThreadContractTest, DataCacheWritesInsideNotificationAreReportedAndStillDone) {
  LogCapture log;
  DataCache cache;
  cache.owner().bindToCurrentThread();
  auto id = plainId(9001);
  cache.put(id, fields({{8, 1}}));
  EXPECT_EQ(log.count("thread contract violated at DataCache::put"), 0);
  {
    NotifyScope outer;
    {
      NotifyScope inner;
      cache.commit(id, fields({{9, 2}}));
    }
    EXPECT_EQ(NotifyScope::depth(), 1);
    cache.remove(plainId(9002));
  }
  EXPECT_EQ(NotifyScope::depth(), 0);
  EXPECT_EQ(log.count("thread contract violated at DataCache::commit"), 1);
  EXPECT_EQ(log.count("thread contract violated at DataCache::remove"), 1);
  EXPECT_EQ(cache.get(id)->get(9), 2u);
}

TEST(DisplayWriteLockTest, TakesTheWriteLockUnlessReadingWhileBlockingIsOn) {
  LogCapture log;
  {
    DisplayWriteLock outer;
    DisplayWriteLock inner;  // re-entrant on one thread
    EXPECT_TRUE(outer.holdsLock());
    EXPECT_TRUE(inner.holdsLock());
    EXPECT_EQ(TreeLock::writeDepth(), 2);
  }
  EXPECT_EQ(TreeLock::writeDepth(), 0);
  {
    TreeReadLock read;  // switch off: the write lock is still taken (it only counts)
    DisplayWriteLock write;
    EXPECT_TRUE(write.holdsLock());
  }
  const std::string kWarning = "display overlay written while holding TreeReadLock; write lock skipped";
  EXPECT_EQ(log.count(kWarning), 0);
  EnabledLock on;
  TreeReadLock read;
  {
    DisplayWriteLock first;
    DisplayWriteLock second;
    EXPECT_FALSE(first.holdsLock());
    EXPECT_EQ(TreeLock::writeDepth(), 0);
  }
  EXPECT_EQ(log.count(kWarning), 1);
}

// ---- data cache and patch items ----

TEST(DataCacheTest, NullRulesCommitInPlaceAndApplyPatch) {
  DataCache cache;
  auto a = plainId(9101);
  auto b = plainId(9102);
  auto c = plainId(9103);
  cache.put(nullptr, fields({{8, 1}}));
  EXPECT_EQ(cache.size(), 0u);
  cache.commit(a, fields({{8, 1}}));  // no entry: nothing created
  EXPECT_FALSE(cache.contains(a));
  cache.put(a, nullptr);
  EXPECT_TRUE(cache.contains(a));
  EXPECT_EQ(cache.get(a), nullptr);
  cache.commit(a, fields({{8, 1}}));
  EXPECT_EQ(cache.get(a), nullptr);

  auto stored = fields({{8, 1}, {9, 1}});
  cache.put(b, stored);
  cache.commit(b, fields({{9, 5}, {10, 6}}));
  EXPECT_EQ(stored->get(8), 1u);  // the same object, merged in place
  EXPECT_EQ(stored->get(9), 5u);
  EXPECT_EQ(stored->get(10), 6u);

  Patch patch;
  patch.changes()[b] = PatchItem::make(PatchItemKind::kUpdate, fields({{8, 7}}));
  patch.changes()[c] = PatchItem::make(PatchItemKind::kInsert, fields({{8, 3}}));
  patch.changes()[a] = PatchItem::make(PatchItemKind::kRemove, fields({}));
  patch.changes()[plainId(9104)] = nullptr;
  patch.changes()[plainId(9105)] = PatchItem::make(PatchItemKind::kNone, fields({{8, 1}}));
  cache.applyPatch(patch);
  EXPECT_EQ(stored->get(8), 7u);
  EXPECT_EQ(cache.get(c)->get(8), 3u);
  EXPECT_FALSE(cache.contains(a));
  EXPECT_EQ(cache.size(), 2u);
}

TEST(PatchItemTest, AbsorbFollowsTheMergeTable) {
  using K = PatchItemKind;
  struct Case {
    K first;
    K second;
    bool secondSetsType;
    K expected;
    uint32_t expectedField8;  // 0: the field is absent
  };
  const Case cases[] = {
      {K::kRemove, K::kUpdate, false, K::kRemove, 0}, {K::kInsert, K::kUpdate, false, K::kInsert, 2},
      {K::kUpdate, K::kUpdate, false, K::kUpdate, 2}, {K::kRemove, K::kUpdate, true, K::kUpdate, 2},
      {K::kRemove, K::kInsert, false, K::kInsert, 2}, {K::kUpdate, K::kRemove, false, K::kRemove, 2},
      {K::kInsert, K::kNone, false, K::kInsert, 1},   {K::kNone, K::kUpdate, false, K::kUpdate, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.first) * 10 + int(c.second));
    PatchItem item(c.first, fields({{8, 1}, {9, 1}}));
    if (c.first == K::kRemove) item.property = fields({});
    auto incoming = fields({{8, 2}});
    if (c.secondSetsType) incoming->set(4, 5);
    item.absorb(PatchItem(c.second, incoming));
    EXPECT_EQ(item.kind, c.expected);
    uint32_t word = 0;
    bool has = item.property->getInto(8, word);
    EXPECT_EQ(has ? word : 0, c.expectedField8);
  }
  // A merge into a set held elsewhere leaves the other holder's set unchanged.
  auto shared = fields({{8, 1}});
  PatchItem item(K::kUpdate, shared);
  item.absorb(PatchItem(K::kUpdate, fields({{9, 4}})));
  EXPECT_FALSE(shared->has(9, false));
  EXPECT_EQ(item.property->get(9), 4u);
  EXPECT_EQ(item.property->get(8), 1u);
}

// ---- hierarchy index ----

// A delegate over plain maps of keys and known ids.
struct MapDelegate : HierarchyDelegate {
  entity::NodeIdMap<std::string> keys;
  entity::NodeIdSet known;
  entity::Decimal positionKey(const entity::NodeIdPtr& id) override {
    auto it = keys.find(id);
    return it == keys.end() ? entity::Decimal() : entity::Decimal(it->second);
  }
  bool exists(const entity::NodeIdPtr& id) override { return known.count(id) != 0; }
  bool hasPosition(const entity::NodeIdPtr& id) override { return keys.count(id) != 0; }
};

struct IndexFixture {
  MapDelegate delegate;
  HierarchyIndex index;
  IndexFixture() { index.setDelegate(&delegate); }
  NodePtr node(uint32_t local, uint32_t parent, const std::string& key, bool known = true) {
    auto n = makeNode(nodeProperty(local, 6, parent, key));
    if (known) delegate.known.insert(n->nodeId());
    delegate.keys[n->nodeId()] = key;
    return n;
  }
  std::vector<uint32_t> children(uint32_t parent) {
    std::vector<uint32_t> out;
    for (const auto& id : index.childrenRef(plainId(parent))) out.push_back(id->guid().localNumber());
    return out;
  }
};

TEST(HierarchyIndexTest, AttachOrdersByKeyAndAdoptsEarlierChildren) {
  IndexFixture f;
  auto parent = f.node(100, 0, "O");
  auto a = f.node(101, 100, "M");
  auto b = f.node(102, 100, "M");
  auto c = f.node(103, 100, "A");
  auto lost = f.node(104, 999, "A");  // parent unknown
  for (const auto& n : {a, b, c, lost}) f.index.attach(n);
  EXPECT_EQ(f.children(100), (std::vector<uint32_t>{103, 101, 102}));  // equal keys: later last
  EXPECT_EQ(f.index.getParent(lost->nodeId()), nullptr);
  EXPECT_TRUE(f.index.childrenRef(plainId(999)).empty());

  // A parent attached after its children adopts them.
  auto grand = f.node(110, 0, "O");
  auto mid = f.node(111, 110, "O");
  auto leaf = f.node(112, 111, "O");
  f.index.mutableChildren(mid->nodeId()).push_back(leaf->nodeId());
  f.index.attach(mid);
  EXPECT_TRUE(sameId(f.index.getParent(leaf->nodeId()), mid->nodeId()));
  (void)grand;

  // Snapshots survive changes; detach and reattach.
  ChildIdsPtr before = f.index.childrenShared(parent->nodeId());
  f.index.detachNode(a);
  EXPECT_EQ(before->size(), 3u);
  EXPECT_EQ(f.children(100), (std::vector<uint32_t>{103, 102}));
  EXPECT_EQ(f.index.getParent(a->nodeId()), nullptr);
  f.index.reattach(a);
  EXPECT_EQ(f.children(100), (std::vector<uint32_t>{103, 102, 101}));
  EXPECT_EQ(f.index.indexOfChild(parent, b), 1);
  EXPECT_EQ(f.index.indexOfChild(parent, grand), -1);
  EXPECT_EQ(f.index.indexOfChild(nullptr, b), -1);

  // Detach against a parent without a list still drops the link.
  f.index.detach(b->nodeId(), plainId(4242));
  EXPECT_EQ(f.index.getParent(b->nodeId()), nullptr);
}

TEST(HierarchyIndexTest, SetChildrenBuildAndCycles) {
  IndexFixture f;
  auto parent = f.node(200, 0, "O");
  auto a = f.node(201, 200, "C");
  auto b = f.node(202, 200, "B");
  auto unknown = f.node(203, 200, "A", false);
  auto unplaced = f.node(204, 200, "A");
  f.delegate.keys.erase(unplaced->nodeId());
  f.index.setChildren(parent->nodeId(), {a->nodeId(), b->nodeId(), unknown->nodeId(), unplaced->nodeId()});
  EXPECT_EQ(f.children(200), (std::vector<uint32_t>{202, 201}));
  EXPECT_TRUE(sameId(f.index.getParent(a->nodeId()), parent->nodeId()));

  // Build appends each parent's children sorted stably by key, skipping the excluded node.
  HierarchyIndex built;
  built.setDelegate(&f.delegate);
  entity::NodeIdMap<NodePtr> nodes;
  for (const auto& n : {parent, a, b}) nodes[n->nodeId()] = n;
  built.build(nodes, parent);
  std::vector<uint32_t> order;
  for (const auto& id : built.childrenRef(parent->nodeId())) order.push_back(id->guid().localNumber());
  EXPECT_EQ(order, (std::vector<uint32_t>{202, 201}));

  HierarchyIndex cyc;
  cyc.setParent(plainId(1), plainId(2));
  cyc.setParent(plainId(2), plainId(1));
  cyc.setParent(plainId(3), plainId(1));
  cyc.setParent(plainId(4), plainId(5));
  EXPECT_TRUE(cyc.isInCycle(plainId(1)));
  EXPECT_TRUE(cyc.isInCycle(plainId(3)));
  EXPECT_FALSE(cyc.isInCycle(plainId(4)));
}

TEST(HierarchyIndexTest, LazyExpandRunsBeforeChildrenAreRead) {
  struct Hook : LazyExpandHook {
    int expansions = 0;
    bool needsExpansion(const entity::NodeIdPtr& id) override { return sameId(id, plainId(300)); }
    void expand(const entity::NodeIdPtr& id, HierarchyIndex& index) override {
      ++expansions;
      index.mutableChildren(id).push_back(plainId(301));
    }
  };
  HierarchyIndex index;
  auto hook = std::make_shared<Hook>();
  index.setLazyExpandHook(hook);
  EXPECT_EQ(index.childrenRef(plainId(300)).size(), 1u);
  EXPECT_EQ(index.childrenCopy(plainId(300)).size(), 1u);  // no hook step
  EXPECT_EQ(hook->expansions, 1);
}

// ---- node cache ----

struct CacheFixture {
  NodeCache cache;
  std::vector<NodePtr> make(uint32_t first, uint32_t count, uint32_t type = 6) {
    std::vector<NodePtr> nodes;
    for (uint32_t i = 0; i < count; ++i) nodes.push_back(makeNode(nodeProperty(first + i, type, 0, "O")));
    return nodes;
  }
};

TEST(NodeCacheTest, KindSetsFollowTheStoredType) {
  CacheFixture f;
  auto frame = makeNode(nodeProperty(400, 4, 0, "O"));
  auto component = makeNode(nodeProperty(400, 15, 0, "O"));
  f.cache.save(frame);
  f.cache.save(component);
  EXPECT_EQ(f.cache.components().size(), 1u);
  f.cache.save(frame);
  EXPECT_TRUE(f.cache.components().empty());
  f.cache.save(makeNode(nodeProperty(401, 2, 0, "O")));
  f.cache.save(makeNode(nodeProperty(402, 28, 0, "O")));
  f.cache.save(makeNode(nodeProperty(403, 16, 0, "O")));
  EXPECT_EQ(f.cache.pages().size(), 1u);
  EXPECT_EQ(f.cache.variables().size(), 1u);
  EXPECT_EQ(f.cache.instances().size(), 1u);
  EXPECT_EQ(f.cache.retainedCount(), 3u);  // 1 + page + variable
  EXPECT_EQ(NodeCache().retainedCount(), 1u);
  f.cache.erase(plainId(401));
  EXPECT_TRUE(f.cache.pages().empty());
  EXPECT_EQ(f.cache.size(), 3u);
}

TEST(NodeCacheTest, EvictionRevivesHeldNodesAndLoadsDroppedOnes) {
  CacheFixture f;
  auto nodes = f.make(500, 12);
  for (const auto& n : nodes) f.cache.save(n);
  EXPECT_EQ(f.cache.sequenceOf(nodes[0]->nodeId()), 0u);  // capacity 0 records nothing
  EXPECT_EQ(f.cache.evict(5), 0u);
  f.cache.setCapacity(10);
  EXPECT_NE(f.cache.sequenceOf(nodes[0]->nodeId()), 0u);
  int loads = 0;
  f.cache.setLoader([&](const entity::NodeIdPtr& id) -> NodePtr {
    ++loads;
    return makeNode(nodeProperty(id->guid().localNumber(), 6, 0, "O"));
  });
  // Touch all but two so those are the least recently used.
  entity::NodeIdPtr oldest0 = nodes[0]->nodeId();
  entity::NodeIdPtr oldest1 = nodes[1]->nodeId();
  for (size_t i = 2; i < nodes.size(); ++i) f.cache.get(nodes[i]->nodeId());
  EXPECT_EQ(f.cache.evict(100), 2u);
  EXPECT_EQ(f.cache.size(), 10u);
  // nodes[0] is still held here: revived without the loader.
  EXPECT_EQ(f.cache.get(oldest0), nodes[0]);
  EXPECT_EQ(loads, 0);
  // nodes[1] dropped by everyone: loaded again.
  nodes[1].reset();
  NodePtr reloaded = f.cache.get(oldest1);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(f.cache.size(), 12u);
}

TEST(NodeCacheTest, PinnedAndRefusedNodesSetTheNothingEvictableFlag) {
  CacheFixture f;
  auto pages = f.make(600, 3, 2);
  auto doc = f.make(610, 1, 1);
  auto plain = f.make(620, 2);
  for (const auto& n : pages) f.cache.save(n);
  f.cache.save(doc[0]);
  for (const auto& n : plain) f.cache.save(n);
  f.cache.setCapacity(1);
  f.cache.setEvictionFilter([](const entity::NodeIdPtr&) { return false; });
  EXPECT_EQ(f.cache.evict(100), 0u);
  EXPECT_TRUE(f.cache.nothingEvictable());
  EXPECT_EQ(f.cache.evict(100), 0u);
  f.cache.setEvictionFilter(nullptr);
  f.cache.get(plain[0]->nodeId());  // a touch clears the flag
  EXPECT_FALSE(f.cache.nothingEvictable());
  EXPECT_EQ(f.cache.evict(100), 2u);  // only the two plain nodes may go
  EXPECT_EQ(f.cache.size(), 4u);
  // Entries cleared from under the recency list are examined and left alone.
  f.cache.clearEntries();
  EXPECT_EQ(f.cache.evict(100), 0u);
}

}  // namespace
}  // namespace dataproc
