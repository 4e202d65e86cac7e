// The data context offers bound field values to its sources in registration order.
#include "liblyr/src/data_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/src/nodes/base_node.h"

namespace {

using entity::NodeIdPtr;
using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

class OneNodeTree : public entity::NodeOwner {
 public:
  NodePtr nodeById(const NodeIdPtr& id) const override {
    return id && node && id == node->nodeId() ? node : nullptr;
  }
  NodePtr node;
};

// Handles the fields it declares by writing its mark; records every offer.
class MarkingSource : public lyrx::DataContextSource {
 public:
  MarkingSource(entity::ProKeyBitSet fields, uint32_t mark, std::vector<std::string>* log)
      : fields_(fields), mark_(mark), log_(log) {}
  entity::ProKeyBitSet fields() const override { return fields_; }
  bool adjustFieldValue(entity::NodeOwner&, const NodePtr&, uint32_t field, uint32_t* value) override {
    log_->push_back("adjust " + std::to_string(mark_) + " " + std::to_string(field));
    if (!fields_.test(field)) return false;
    *value = mark_;
    return true;
  }
  bool resolveFieldValue(entity::NodeOwner&, const NodePtr&, uint32_t field, uint32_t index,
                         std::any* out) override {
    log_->push_back("resolve " + std::to_string(mark_) + " " + std::to_string(field));
    if (!fields_.test(field)) return false;
    *out = mark_ + index;
    return true;
  }

 private:
  entity::ProKeyBitSet fields_;
  uint32_t mark_;
  std::vector<std::string>* log_;
};

TEST(DataContextTest, SourcesAreAskedInOrderUntilOneHandlesTheField) {
  auto tree = std::make_shared<OneNodeTree>();
  auto property = std::make_shared<entity::SharedProperty>();
  property->set(4, 4);
  auto id =
      entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(entity::makeGuid(90, 1), nullptr));
  property->setGuid(id);
  tree->node = entity::make_node_without_proto(property);
  lyrx::DataContext context(tree);
  std::vector<std::string> log;

  uint32_t value = 7;
  context.adjustFieldValue(id, 26, &value);
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(context.hasSources());

  context.addSource(std::make_shared<MarkingSource>(entity::ProKeyBitSet{26}, 100, &log));
  context.addSource(std::make_shared<MarkingSource>(entity::ProKeyBitSet{26, 27}, 200, &log));
  context.addSource(nullptr);
  EXPECT_EQ(context.fields(), (entity::ProKeyBitSet{26, 27}));

  context.adjustFieldValue(id, 27, &value);
  EXPECT_EQ(value, 200u);
  context.adjustFieldValue(id, 26, &value);
  EXPECT_EQ(value, 100u);
  EXPECT_EQ(log, (std::vector<std::string>{"adjust 100 27", "adjust 200 27", "adjust 100 26"}));

  std::any out;
  EXPECT_TRUE(context.resolveFieldValue(id, 27, 5, &out));
  EXPECT_EQ(std::any_cast<uint32_t>(out), 205u);
  EXPECT_FALSE(context.resolveFieldValue(id, 28, 5, &out));

  // No node for the id, or the tree gone: nothing is offered.
  log.clear();
  auto other =
      entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(entity::makeGuid(90, 2), nullptr));
  context.adjustFieldValue(other, 26, &value);
  tree.reset();
  context.adjustFieldValue(id, 26, &value);
  EXPECT_FALSE(context.resolveFieldValue(id, 26, 1, &out));
  EXPECT_TRUE(log.empty());
}

}  // namespace
