// The instance sub-node store: override and derived indexes over an instance's componentData and
// derivedSymbolData, full ids, the top entry, copies; and under threads the lazy rebuild against
// concurrent markDirty, childOrBuild's single stored child, and claim/publish hand-over.
#include "entity/src/instance/instance_sub_node_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/locking_required.h"
#include "entity/src/utils/node_id_convert.h"

namespace {

using entity::InstanceSubNodeStore;
using entity::NodeIdPtr;
using entity::SharedProperty;

// An instance as the store sees it.
class FakeInstance : public entity::InstanceNodeDelegate {
 public:
  explicit FakeInstance(const std::string& id) : id_(entity::convertNodeId(id)) { property_->setGuid(id_); }
  NodeIdPtr sourceNodeId() const override { return id_; }
  std::shared_ptr<Schema::GUID> headGuid() const override {
    return std::make_shared<Schema::GUID>(id_->guid());
  }
  std::shared_ptr<entity::BaseNodeMixin> mainComponent() const override { return nullptr; }
  const NodeIdPtr& nodeIdRef() const override { return id_; }
  entity::PropertyReaderPtr propertyHolder() const override {
    holderCalls.fetch_add(1);
    std::lock_guard hold(mutex_);
    return property_;
  }
  void setScale(float scale) override { scale_ = scale; }
  bool hasScale() const override { return scale_ && std::abs(*scale_ - 1.0f) > 1e-6f; }

  // Replaces the property set (a commit) without touching the store.
  void commit(std::shared_ptr<SharedProperty> property) {
    std::lock_guard hold(mutex_);
    property_ = std::move(property);
  }
  std::shared_ptr<SharedProperty> property() const {
    std::lock_guard hold(mutex_);
    return property_;
  }

  mutable std::atomic<int> holderCalls{0};
  std::optional<float> scale_;

 private:
  NodeIdPtr id_;
  mutable std::mutex mutex_;
  std::shared_ptr<SharedProperty> property_ = std::make_shared<SharedProperty>();
};

std::shared_ptr<Schema::GUIDPath> pathOf(std::initializer_list<std::pair<uint32_t, uint32_t>> guids) {
  std::vector<std::shared_ptr<Schema::GUID>> links;
  for (auto [s, l] : guids) links.push_back(std::make_shared<Schema::GUID>(entity::makeGuid(s, l)));
  auto path = std::make_shared<Schema::GUIDPath>();
  path->set_nodeIds(links);
  return path;
}

std::shared_ptr<Schema::NodeChange> change(std::shared_ptr<Schema::GUIDPath> path,
                                           const std::function<void(Schema::NodeChange&)>& fill) {
  auto c = std::make_shared<Schema::NodeChange>();
  if (path) c->set_guidPath(path);
  fill(*c);
  return c;
}

std::shared_ptr<Schema::ComponentData> componentData(
    std::vector<std::shared_ptr<Schema::NodeChange>> overrides, std::optional<float> scale = std::nullopt) {
  auto data = std::make_shared<Schema::ComponentData>();
  data->set_overrides(overrides);
  if (scale) data->set_scaleFactor(*scale);
  return data;
}

std::shared_ptr<Schema::VariableDataMap> consumption(uint32_t variableField) {
  auto entry = std::make_shared<Schema::VariableDataMapEntry>();
  entry->set_variableField(Schema::VariableField(variableField));
  entry->set_value(std::make_shared<Schema::VariableData>());
  auto map = std::make_shared<Schema::VariableDataMap>();
  map->set_entries({entry});
  return map;
}

class InstanceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { entity::publishEntityPools(std::make_shared<entity::EntityPools>()); }
  void TearDown() override {
    dataproc::setLockingRequired(false);
    entity::publishEntityPools(nullptr);
  }
};

TEST_F(InstanceStoreTest, TopEntryAndOverrideLevels) {
  FakeInstance instance("7:1");
  InstanceSubNodeStore store(&instance);
  EXPECT_EQ(store.findTopKeeper(), nullptr);
  auto top = store.topKeeper();
  ASSERT_TRUE(top);
  EXPECT_EQ(entity::nodeIdToString(top->keeperId()), "7:1;7:1");
  EXPECT_EQ(top->levelMap().at(0)->get(4), 16u);
  EXPECT_EQ(top->levelMap().at(0)->nodeId()->record(), instance.sourceNodeId()->record());
  EXPECT_EQ(store.findTopKeeper(), top);

  auto property = instance.property()->clone();
  property->setGuid(instance.sourceNodeId());
  property->set_componentData(
      componentData({change(pathOf({{2, 2}}), [](auto& c) { c.set_strokeWeight(3), c.set(383, 300); }),
                     change(pathOf({{2, 2}}), [](auto& c) { c.set_strokeWeight(1), c.set_cornerRadius(5); }),
                     change(nullptr, [](auto& c) { c.set_cornerRadius(9); }),  // no path: skipped
                     change(pathOf({{2, 2}, {3, 3}}), [](auto& c) { c.set_visible(false); })},
                    2.5f));
  instance.commit(property);
  store.markDirty();
  auto sub = store.keeperFor(entity::convertNodeId("2:2"));
  EXPECT_EQ(entity::nodeIdToString(sub->keeperId()), "7:1;2:2");
  EXPECT_EQ(sub->levelMap().at(44)->get(383), 44u);      // 300 in 8 bits
  EXPECT_FALSE(sub->levelMap().at(44)->has(15, false));  // erased by the lower level's layer
  EXPECT_EQ(sub->get(26), std::bit_cast<uint32_t>(5.0f));
  EXPECT_TRUE(store.keeperFor(entity::convertNodeId("2:2;3:3"))->has(6, false));
  EXPECT_EQ(instance.scale_, 2.5f);

  // The override key names the top entry: an override with that path lands in the same keeper.
  store.setOverrideKeyId(entity::convertNodeId("2:2"));
  EXPECT_EQ(store.topKeeper(), sub);

  // An empty override list empties every keeper down to level 0; no list leaves them alone.
  auto emptied = property->clone();
  emptied->set_componentData(componentData({}));
  store.rebuildFrom(emptied, false);
  EXPECT_EQ(sub->levelMap().size(), 1u);
  EXPECT_FALSE(sub->has(26, true));
  EXPECT_EQ(instance.scale_, 2.5f);
  auto withoutData = std::make_shared<SharedProperty>();
  store.rebuildFrom(withoutData, true);
  EXPECT_EQ(sub->levelMap().size(), 1u);

  // A nested instance (two-link id) indexes no overrides.
  FakeInstance nested("7:1;8:8");
  nested.commit(property);
  InstanceSubNodeStore nestedStore(&nested);
  nestedStore.rebuildFrom(property, false);
  EXPECT_TRUE(nestedStore.keepers().empty());
}

TEST_F(InstanceStoreTest, DerivedValuesFilteredAndIndexedOncePerArray) {
  FakeInstance instance("7:1");
  InstanceSubNodeStore store(&instance);
  auto property = std::make_shared<SharedProperty>();
  property->setGuid(instance.sourceNodeId());
  property->set_componentData(componentData(
      {change(pathOf({{4, 4}}), [](auto& c) { c.set_variableConsumptionMap(consumption(1)); })}));
  property->set_derivedSymbolData({change(pathOf({{4, 4}}), [](auto& c) {
    c.set_strokeWeight(2), c.set_cornerRadius(6), c.set(4, 9), c.set_opacity(0.5f);
  })});
  instance.commit(property);
  store.markDirty();
  auto derived = store.derivedFor(entity::convertNodeId("4:4"));
  EXPECT_FALSE(derived->has(4, false));   // never derived
  EXPECT_FALSE(derived->has(15, false));  // bound-only, and no variable drives it
  EXPECT_TRUE(derived->has(26, false));   // a variable drives the corner radius
  EXPECT_FALSE(derived->has(2, false));
  EXPECT_EQ(entity::nodeIdToString(derived->nodeId()), "7:1;4:4");

  derived->set(300, 1);
  store.markDirty();
  (void)store.topKeeper();
  EXPECT_TRUE(derived->has(300, false));  // the same array is not indexed again
  store.forgetDerivedDataId();
  store.markDirty();
  (void)store.topKeeper();
  EXPECT_FALSE(derived->has(300, false));
  EXPECT_TRUE(derived->has(26, false));

  InstanceSubNodeStore copy(&instance);
  copy.copyFrom(store);
  const int calls = instance.holderCalls.load();
  EXPECT_TRUE(copy.findChild(entity::convertNodeId("4:4")) == nullptr);
  auto copiedKeeper = copy.keeperFor(entity::convertNodeId("4:4"));
  EXPECT_EQ(instance.holderCalls.load(), calls);  // clean: no rebuild
  EXPECT_NE(copiedKeeper, store.keeperFor(entity::convertNodeId("4:4")));
  EXPECT_TRUE(copiedKeeper->has(217, false));
}

TEST_F(InstanceStoreTest, ChildrenTokensAndClaimsOnOneThread) {
  FakeInstance instance("7:1");
  InstanceSubNodeStore store(&instance);
  const NodeIdPtr path = entity::convertNodeId("5:5");
  std::string builtFor;
  auto builder = [&](const NodeIdPtr& full) {
    builtFor = entity::nodeIdToString(full);
    return std::make_shared<entity::BaseNodeMixin>(std::make_shared<SharedProperty>());
  };
  EXPECT_EQ(store.childOrBuild(path, nullptr), nullptr);
  EXPECT_EQ(store.childOrBuild(path, [](const NodeIdPtr&) { return nullptr; }), nullptr);
  EXPECT_EQ(store.findChild(path), nullptr);
  bool created = false;
  auto child = store.childOrBuild(path, builder, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(builtFor, "7:1;5:5");
  EXPECT_FALSE(store.claimSync(path, nullptr));  // the creator holds the claim
  int token = 0;
  store.publishSync(path, &token);
  EXPECT_EQ(store.findChildAndToken(path).token, &token);
  EXPECT_FALSE(store.claimSync(path, &token));  // already at the token
  int next = 0;
  EXPECT_TRUE(store.claimSync(path, &next));
  EXPECT_FALSE(store.claimSync(path, &next));
  store.publishSync(path, &next);

  auto other = std::make_shared<entity::BaseNodeMixin>(std::make_shared<SharedProperty>());
  bool replaced = true;
  EXPECT_EQ(store.replaceChild(path, other.get(), other, &replaced), child);  // not the expected one
  EXPECT_FALSE(replaced);
  EXPECT_EQ(store.replaceChild(path, child.get(), other, &replaced), other);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(store.syncToken(path), nullptr);  // the token left with the old child
  EXPECT_EQ(store.replaceChild(path, other.get(), nullptr), nullptr);
  EXPECT_EQ(store.findChild(path), nullptr);

  // An empty path handle: the instance GUID alone keys the child; no tokens, no claims.
  const NodeIdPtr none;
  EXPECT_TRUE(store.childOrBuild(none, builder));
  EXPECT_EQ(builtFor, "7:1");
  EXPECT_FALSE(store.claimSync(none, &token));
  store.clear();
  EXPECT_EQ(store.findChild(none), nullptr);
}

TEST_F(InstanceStoreTest, RebuildAgainstConcurrentMarkDirty) {
  dataproc::setLockingRequired(true);
  FakeInstance instance("9:1");
  InstanceSubNodeStore store(&instance);
  const NodeIdPtr path = entity::convertNodeId("3:3");
  constexpr int kRounds = 1000;
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        auto keeper = store.keeperFor(path);
        ASSERT_TRUE(keeper);
        (void)store.topKeeper();
        (void)store.findTopDerived();
      }
    });
  }
  for (int round = 1; round <= kRounds; ++round) {
    auto property = std::make_shared<SharedProperty>();
    property->setGuid(instance.sourceNodeId());
    property->set_componentData(
        componentData({change(pathOf({{3, 3}}), [&](auto& c) { c.set_strokeWeight(float(round)); })}));
    instance.commit(property);
    store.markDirty();
  }
  done = true;
  for (auto& t : readers) t.join();
  // Whatever the interleaving, the last change is not lost.
  EXPECT_EQ(store.keeperFor(path)->get(15), std::bit_cast<uint32_t>(float(kRounds)));
  const int calls = instance.holderCalls.load();
  (void)store.keeperFor(path);
  EXPECT_EQ(instance.holderCalls.load(), calls);  // clean now: no further rebuild
}

TEST_F(InstanceStoreTest, ChildOrBuildFromManyThreadsStoresOneChild) {
  dataproc::setLockingRequired(true);
  FakeInstance instance("9:2");
  InstanceSubNodeStore store(&instance);
  for (int round = 0; round < 50; ++round) {
    const NodeIdPtr path = entity::convertNodeId("1:" + std::to_string(round + 1));
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::atomic<int> creators{0};
    std::vector<std::shared_ptr<entity::BaseNodeMixin>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        bool created = false;
        got[t] = store.childOrBuild(
            path,
            [](const NodeIdPtr&) {
              return std::make_shared<entity::BaseNodeMixin>(std::make_shared<SharedProperty>());
            },
            &created);
        if (created) {
          creators.fetch_add(1);
          store.publishSync(path, &creators);
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(creators.load(), 1);
    for (const auto& child : got) EXPECT_EQ(child, got[0]);
    EXPECT_EQ(store.findChild(path), got[0]);
  }
}

TEST_F(InstanceStoreTest, ClaimsAreHandedOverWithoutLostWakeUps) {
  dataproc::setLockingRequired(true);
  FakeInstance instance("9:3");
  InstanceSubNodeStore store(&instance);
  const NodeIdPtr path = entity::convertNodeId("6:6");
  std::vector<int> tokens(300);
  constexpr int kThreads = 8;
  for (int& token : tokens) {
    std::barrier start(kThreads);
    std::atomic<int> winners{0};
    std::atomic<bool> inside{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        if (!store.claimSync(path, &token)) return;
        // Only one thread at a time brings the child to the token.
        EXPECT_FALSE(inside.exchange(true));
        winners.fetch_add(1);
        inside = false;
        store.publishSync(path, &token);
      });
    }
    for (auto& t : threads) t.join();  // a lost wake-up would hang here
    EXPECT_EQ(winners.load(), 1);
    EXPECT_EQ(store.syncToken(path), &token);
  }
}

}  // namespace
