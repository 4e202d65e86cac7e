#include "foundation/src/activity/activity_collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace foundation {
namespace {

class RecordingListener : public ActivityListener {
 public:
  RecordingListener(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  std::string name() const override { return name_; }
  void activated() override { log_->push_back(name_ + ":activated"); }
  void deactivated() override { log_->push_back(name_ + ":deactivated"); }
  void deactivationTimedOut(int64_t) override { log_->push_back(name_ + ":timeout"); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(ActivityModuleTest, OneNotificationPerTransition) {
  ActivityModule module;
  std::vector<std::string> log;
  module.trigger()->addListener(std::make_shared<RecordingListener>("a", &log));
  module.trigger()->addListener(std::make_shared<RecordingListener>("b", &log));
  EXPECT_EQ(module.trigger()->name(), "ActivityTrigger");

  module.activate();  // already active
  module.deactivate();
  module.deactivate();  // absorbed
  EXPECT_TRUE(module.collection()->deactivating());
  module.activate();
  module.activate();  // absorbed
  EXPECT_FALSE(module.collection()->deactivating());
  EXPECT_EQ(log, (std::vector<std::string>{"a:deactivated", "b:deactivated", "a:activated", "b:activated"}));
}

TEST(ActivityModuleTest, SameNameReplacesAtTheEnd) {
  ActivityModule module;
  std::vector<std::string> log, replaced;
  module.trigger()->addListener(std::make_shared<RecordingListener>("a", &replaced));
  module.trigger()->addListener(std::make_shared<RecordingListener>("b", &log));
  module.trigger()->addListener(std::make_shared<RecordingListener>("a", &log));
  module.trigger()->addListener(nullptr);
  module.deactivate();
  EXPECT_TRUE(replaced.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"b:deactivated", "a:deactivated"}));
}

}  // namespace
}  // namespace foundation
