#include "foundation/src/resource/resource_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"

namespace foundation {
namespace {

class RecordingSubManager : public ResourceSubManager {
 public:
  explicit RecordingSubManager(bool accept) : accept_(accept) {}
  bool onLoadSuccess(const std::string& name, uint32_t flags, const uint8_t* bytes, uint64_t size) override {
    calls.push_back("success " + name + " " + std::to_string(flags) + " " +
                    std::string(reinterpret_cast<const char*>(bytes), size));
    return accept_;
  }
  void onLoadFailure(const std::string& name) override { calls.push_back("failure " + name); }
  void onResourceMissing(const std::string& name) override { calls.push_back("missing " + name); }
  void registerLoaderCallback(const std::string& name, ResourceCallback callback) override {
    calls.push_back("loader " + name);
    callback();
  }
  void registerBufferCallback(const std::string& name, ResourceCallback callback) override {
    calls.push_back("buffer " + name);
    callback();
  }
  std::vector<std::string> calls;

 private:
  bool accept_;
};

class RecordingRegistration : public ResourceRegistrationListener {
 public:
  std::string name() const override { return "rec"; }
  void onResourceRegistered(const std::string& resourceName, uint8_t kind) override {
    seen.push_back(resourceName + "=" + std::to_string(kind));
  }
  std::vector<std::string> seen;
};

TEST(ResourceCollectionTest, RoutesReportsToTheKindsSubManager) {
  ResourceCollection collection;
  auto fonts = std::make_shared<RecordingSubManager>(true);
  auto images = std::make_shared<RecordingSubManager>(false);
  collection.setSubManager(1, fonts);
  collection.setSubManager(2, images);
  auto listener = std::make_shared<RecordingRegistration>();
  collection.registrationTrigger().addListener(listener);

  collection.setFlag("font.ttf", 1);
  collection.setFlag("pic.png", 1);
  collection.setFlag("pic.png", 2);  // the second kind wins
  EXPECT_EQ(listener->seen, (std::vector<std::string>{"font.ttf=1", "pic.png=1", "pic.png=2"}));
  EXPECT_EQ(collection.findSubManager("pic.png"), images);
  EXPECT_EQ(collection.findSubManager("unknown"), nullptr);

  const uint8_t bytes[] = {'a', 'b'};
  EXPECT_TRUE(collection.notifyLoadSuccess("font.ttf", 7, bytes, 2));
  EXPECT_FALSE(collection.notifyLoadSuccess("pic.png", 0, bytes, 1));
  collection.notifyLoadFailure("font.ttf");
  collection.notifyResourceMissing("pic.png");
  int called = 0;
  collection.registerResourceLoaderCallback("x", 1, [&] { ++called; });
  collection.registerResourceBufferCallback("y", 2, [&] { ++called; });
  EXPECT_EQ(called, 2);
  EXPECT_EQ(fonts->calls,
            (std::vector<std::string>{"success font.ttf 7 ab", "failure font.ttf", "loader x"}));
  EXPECT_EQ(images->calls, (std::vector<std::string>{"success pic.png 0 a", "missing pic.png", "buffer y"}));
}

TEST(ResourceCollectionTest, PendingCount) {
  ResourceCollection collection;
  collection.setFlag("a", 1);
  collection.setFlag("b", 1);
  collection.setFlag("a", 2);  // not new
  EXPECT_EQ(collection.pendingCount(), 2u);
  collection.notifyLoadFailure("a");  // no sub-manager: still cleared
  EXPECT_EQ(collection.pendingCount(), 1u);
  collection.clearPending("never-registered");
  collection.clearPending("b");
  EXPECT_EQ(collection.pendingCount(), 0u);
}

TEST(ResourceCollectionTest, MissingSubManagerIsLogged) {
  testing::LogCapture capture;
  ResourceCollection collection;
  collection.registerResourceLoaderCallback("a", 0, [] {});  // kind 0: nothing, no log
  EXPECT_TRUE(capture.texts().empty());
  const uint8_t byte = 0;
  EXPECT_FALSE(collection.notifyLoadSuccess("never", 0, &byte, 1));
  collection.notifyLoadFailure("never");
  collection.notifyResourceMissing("never");
  collection.registerResourceLoaderCallback("a", 3, [] {});
  collection.registerResourceBufferCallback("a", 3, [] {});
  EXPECT_EQ(capture.texts(),
            (std::vector<std::string>{
                "ResourceCollection::notifyLoadSuccess: sub_manager not found",
                "ResourceCollection::notifyLoadFailure: sub_manager not found",
                "ResourceCollection::notifyResourceMissing: sub_manager not found",
                "ResourceCollection::registerResourceLoaderCallback: sub_manager not found",
                "ResourceCollection::registerResourceBufferCallback: sub_manager not found"}));
}

// A sub-manager may call back into the collection: the lock is not held during the call.
class ReentrantSubManager : public RecordingSubManager {
 public:
  explicit ReentrantSubManager(ResourceCollection* collection)
      : RecordingSubManager(true), collection_(collection) {}
  void onLoadFailure(const std::string& name) override { collection_->setFlag(name + "-retry", 1); }

 private:
  ResourceCollection* collection_;
};

TEST(ResourceCollectionTest, SubManagerMayCallBack) {
  ResourceCollection collection;
  collection.setSubManager(1, std::make_shared<ReentrantSubManager>(&collection));
  collection.setFlag("a", 1);
  collection.notifyLoadFailure("a");
  EXPECT_EQ(collection.pendingCount(), 1u);
  EXPECT_NE(collection.findSubManager("a-retry"), nullptr);
}

class CountingRegistration : public ResourceRegistrationListener {
 public:
  explicit CountingRegistration(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  void onResourceRegistered(const std::string&, uint8_t) override { count.fetch_add(1); }
  std::atomic<int> count{0};

 private:
  std::string name_;
};

// Adds and removes another listener from inside the notification, which needs the trigger's
// lock to be free while listeners run.
class ReentrantRegistration : public CountingRegistration {
 public:
  explicit ReentrantRegistration(Trigger<ResourceRegistrationListener>* trigger)
      : CountingRegistration("reentrant"), trigger_(trigger) {}
  void onResourceRegistered(const std::string& name, uint8_t kind) override {
    CountingRegistration::onResourceRegistered(name, kind);
    trigger_->addListener(echo_);
    trigger_->removeListener(echo_);
  }

 private:
  Trigger<ResourceRegistrationListener>* trigger_;
  std::shared_ptr<CountingRegistration> echo_ = std::make_shared<CountingRegistration>("echo");
};

// setFlag runs on any thread while other threads add and remove registration listeners: every
// registration reaches the listener that stays, and the listener list stays intact.
TEST(ResourceCollectionTest, RegistrationListenersAcrossThreads) {
  constexpr int kNotifiers = 4;
  constexpr int kChurners = 3;
  constexpr int kFlagsPerThread = 3000;
  ResourceCollection collection;
  auto& trigger = collection.registrationTrigger();
  auto steady = std::make_shared<CountingRegistration>("steady");
  auto reentrant = std::make_shared<ReentrantRegistration>(&trigger);
  trigger.addListener(steady);
  trigger.addListener(reentrant);

  std::atomic<int> notifiersLeft{kNotifiers};
  std::vector<std::thread> threads;
  for (int t = 0; t < kNotifiers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFlagsPerThread; ++i) {
        collection.setFlag("r" + std::to_string(t) + "-" + std::to_string(i), 1);
      }
      notifiersLeft.fetch_sub(1);
    });
  }
  for (int t = 0; t < kChurners; ++t) {
    threads.emplace_back([&, t] {
      // Fresh listeners under a handful of names: adding replaces, removing drops.
      for (int i = 0; notifiersLeft.load() > 0; ++i) {
        auto churn = std::make_shared<CountingRegistration>("churn" + std::to_string((t + i) % 5));
        trigger.addListener(churn);
        if (i % 3 == 0) trigger.removeListener(churn);
        (void)trigger.listeners();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(steady->count.load(), kNotifiers * kFlagsPerThread);
  EXPECT_EQ(reentrant->count.load(), kNotifiers * kFlagsPerThread);
  EXPECT_EQ(collection.pendingCount(), static_cast<size_t>(kNotifiers * kFlagsPerThread));
  std::vector<std::string> names;
  for (const auto& listener : trigger.listeners()) names.push_back(listener->name());
  EXPECT_EQ(std::count(names.begin(), names.end(), "steady"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "reentrant"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "echo"), 0);  // every add was followed by a remove
  EXPECT_LE(names.size(), 7u);  // steady, reentrant and at most one per churn name
}

}  // namespace
}  // namespace foundation
