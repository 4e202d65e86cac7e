// The render-style trigger: its name, both broadcasts in registration order, removal by name.
#include "foundation/src/render_style_trigger.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

struct Heard : RenderStyleListener {
  Heard(std::string n, std::vector<std::string>* l) : name_(std::move(n)), log(l) {}
  std::string name() const override { return name_; }
  void onNodesFlag(const std::vector<std::shared_ptr<entity::BaseNodeMixin>>& nodes, int flag) override {
    log->push_back(name_ + " nodes " + std::to_string(nodes.size()) + " " + std::to_string(flag));
  }
  void onFlag(int flag) override { log->push_back(name_ + " flag " + std::to_string(flag)); }
  std::string name_;
  std::vector<std::string>* log;
};

TEST(RenderStyleTrigger, BroadcastsInOrderAndRemovesByName) {
  std::vector<std::string> log;
  auto trigger = std::make_shared<RenderStyleTrigger>();
  EXPECT_EQ(trigger->name(), "RenderStyleTrigger");
  EXPECT_TRUE(trigger->listeners().empty());
  trigger->addListener(std::make_shared<Heard>("a", &log));
  trigger->addListener(std::make_shared<Heard>("b", &log));
  trigger->notifyListenersNodesFlag(std::vector<std::shared_ptr<entity::BaseNodeMixin>>(2), 7);
  trigger->notifyListenersFlag(3);
  EXPECT_EQ(log, (std::vector<std::string>{"a nodes 2 7", "b nodes 2 7", "a flag 3", "b flag 3"}));
  // Another object of the same name removes the registered one; the rest keep their order.
  trigger->removeListener(std::make_shared<Heard>("a", &log));
  ASSERT_EQ(trigger->listeners().size(), 1u);
  EXPECT_EQ(trigger->listeners()[0]->name(), "b");
}

}  // namespace
}  // namespace foundation
