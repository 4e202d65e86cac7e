#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataproc/src/tree/guid_generator.h"
#include "dataproc/src/tree/interaction_context.h"
#include "dataproc/src/tree/tree_rw_lock.h"
#include "dataproc/src/tree/type_reset_value.h"
#include "dataproc/tests/support/tree_fixture.h"

namespace dataproc {
namespace {

using testing::plainId;

struct Recorder : InteractionListener {
  std::vector<std::string>* calls;
  uint8_t order;
  Recorder(std::vector<std::string>* c, uint8_t o) : calls(c), order(o) {}
  uint8_t priority() const override { return order; }
  void onNodeReceived(const TreePtr&, const NodePtr& node) override {
    calls->push_back(std::to_string(order) + ":node " + std::to_string(node->nodeId()->guid().localNumber()));
  }
  void onNodesReceived(const TreePtr&, const NodePtr&, const NodeList& nodes) override {
    calls->push_back(std::to_string(order) + ":nodes " + std::to_string(nodes.size()));
  }
  void onNodePairReceived(const TreePtr&, const NodePtr&, const NodePtr& other) override {
    calls->push_back(std::to_string(order) + ":pair " + (other ? "other" : "none"));
  }
  void onPayloadReceived(const Payload& payload) override {
    calls->push_back(std::to_string(order) + ":payload " +
                     std::to_string(*static_cast<const int*>(payload.get())));
  }
};

TEST(InteractionContextTest, ItemsReachListenersInPriorityOrder) {
  testing::TreeFixture f;
  f.add(1, 1);
  f.add(2, 2, 1, "O");
  f.add(10, 4, 2, "O");
  InteractionContext context(f.tree, f.cache);
  std::vector<std::string> calls;
  context.addListener(std::make_shared<Recorder>(&calls, 5));
  context.addListener(std::make_shared<Recorder>(&calls, 1));
  context.addListener(nullptr);
  auto changes = std::make_shared<ChangeSet>();
  auto item = [&](int32_t kind, uint32_t local) {
    ChangeItem i;
    i.kind = kind;
    i.guid = entity::makeGuid(testing::kSession, local);
    return i;
  };
  changes->items.push_back(item(3, 10));  // a document change: not for this receiver
  changes->items.push_back(item(101, 10));
  changes->items.push_back(item(101, 99));  // no node: no call
  ChangeItem pair = item(102, 10);
  pair.ids.insert(plainId(2));
  changes->items.push_back(pair);
  ChangeItem payload = item(104, 99);
  payload.payload = std::make_shared<const int>(42);
  changes->items.push_back(payload);
  ChangeItem many = item(100, 10);
  many.ids = {plainId(1), plainId(2), plainId(777)};
  changes->items.push_back(many);
  std::vector<MainTask> posted;
  set_post_to_main_hook([&](MainTask task) { posted.push_back(std::move(task)); });
  context.onReceive(changes, 13);
  set_post_to_main_hook(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:node 10", "5:node 10", "1:pair other", "5:pair other",
                                             "1:payload 42", "5:payload 42"}));
  ASSERT_EQ(posted.size(), 1u);  // kind 100 runs from the main thread
  posted[0]();
  EXPECT_EQ(calls.back(), "5:nodes 2");
}

TEST(GuidGeneratorTest, NodeIdsFollowTheSession) {
  GUIDGenerator generator;
  EXPECT_EQ(generator.generateNodeId()->guid().localNumber(), 1u);
  generator.onSessionChanged(9);
  entity::NodeIdPtr id = generator.generateNodeId();
  EXPECT_EQ(id->guid().sessionNumber(), 9u);
  EXPECT_EQ(id->guid().localNumber(), 1u);
  EXPECT_EQ(id->parent(), nullptr);
}

TEST(TypeResetValueTest, TableByTypeAndField) {
  entity::obtainGlobalEntityPools();
  struct Case {
    uint32_t type;
    uint32_t field;
    bool reset;
    bool zero;
  };
  const Case cases[] = {{4, 124, true, true},   {6, 124, false, false}, {16, 129, true, true},
                        {4, 130, false, false}, {28, 224, true, true},  {9, 81, true, true},
                        {9, 268, true, true},   {9, 8, false, false},   {28, 225, true, false},
                        {4, 225, false, false}, {9, 78, true, false},   {9, 419, true, false}};
  for (const Case& c : cases) {
    int64_t word = type_reset_value_id(c.type, c.field);
    EXPECT_EQ(word != -1, c.reset) << c.type << "/" << c.field;
    if (c.zero) EXPECT_EQ(word, 0) << c.type << "/" << c.field;
  }
  EXPECT_EQ(type_reset_value_id(3, 217), type_reset_value_id(15, 217));  // one interned empty value
}

}  // namespace
}  // namespace dataproc
