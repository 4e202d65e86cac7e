// Listener lists of triggers: one listener per name, re-added names move last, callbacks in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/src/trigger.h"

namespace {

struct Listener {
  Listener(std::string n, std::vector<std::string>* log) : name_(std::move(n)), log_(log) {}
  std::string name() const { return name_; }
  void callback(int value) { log_->push_back(name_ + ":" + std::to_string(value)); }
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(ObserverListTest, ReplacesByNameAndNotifiesInOrder) {
  std::vector<std::string> log;
  foundation::ObserverList<Listener> list("HoverSearchNodeTrigger");
  EXPECT_EQ(list.name(), "HoverSearchNodeTrigger");
  list.notifyAll(0);  // empty: nothing
  EXPECT_TRUE(log.empty());

  list.addListener(std::make_shared<Listener>("first", &log));
  list.addListener(std::make_shared<Listener>("second", &log));
  list.addListener(std::make_shared<Listener>("third", &log));
  list.notifyAll(1);
  EXPECT_EQ(log, (std::vector<std::string>{"first:1", "second:1", "third:1"}));

  log.clear();
  auto again = std::make_shared<Listener>("first", &log);
  list.addListener(again);
  list.notifyAll(2);
  EXPECT_EQ(log, (std::vector<std::string>{"second:2", "third:2", "first:2"}));
  EXPECT_EQ(list.listeners().back(), again);
}

}  // namespace
