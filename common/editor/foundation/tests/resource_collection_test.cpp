#include "foundation/src/resource/resource_collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

}  // namespace
}  // namespace foundation
