#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/include/bridge/base/event_registry.h"
#include "bridge/include/bridge/base/js_util_registry.h"

namespace bridge {
namespace {

// Event callbacks are plain function pointers: the page's side here records and frees.
struct PageSide {
  std::mutex mutex;
  std::vector<std::pair<BridgeEvent, uint32_t>> received;
  std::shared_ptr<ApiBufferTable> table;
};
PageSide* gPage = nullptr;

void pageCallback(BridgeEvent kind, uint32_t handle) {
  std::lock_guard lock(gPage->mutex);
  gPage->received.emplace_back(kind, handle);
  gPage->table->free(handle);
}

class EventRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_.table = table_;
    gPage = &page_;
  }
  void TearDown() override { gPage = nullptr; }

  std::shared_ptr<ApiBufferTable> table_ = std::make_shared<ApiBufferTable>();
  EventRegistry registry_{table_};
  PageSide page_;
};

TEST_F(EventRegistryTest, DeliversToTheRegisteredCallbackElseFreesAndReportsTheDrop) {
  int dropped = 0;
  const uint32_t early = table_->alloc(4);
  registry_.emitEvent(BridgeEvent::Editor, early, [&] { ++dropped; });
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(table_->get(early), nullptr);

  registry_.setCallback(&pageCallback);
  const uint32_t delivered = table_->alloc(4);
  registry_.emitEvent(BridgeEvent::AsyncResult, delivered, [&] { ++dropped; });
  EXPECT_EQ(dropped, 1);
  ASSERT_EQ(page_.received.size(), 1u);
  EXPECT_EQ(page_.received[0], std::make_pair(BridgeEvent::AsyncResult, delivered));

  registry_.clearCallback();
  registry_.emitEvent(BridgeEvent::Editor, table_->alloc(4));
  EXPECT_EQ(page_.received.size(), 1u);
  EXPECT_EQ(table_->count(), 0u);
}

TEST_F(EventRegistryTest, EventIdsCountFromOne) {
  EXPECT_EQ(registry_.nextEventId(), 1u);
  EXPECT_EQ(registry_.nextEventId(), 2u);
}

// Emitters race callback changes: every buffer is either delivered or dropped, exactly once.
TEST_F(EventRegistryTest, EmitsAgainstSetAndClearFreeEveryBufferOnce) {
  constexpr int kEmitters = 4;
  constexpr int kEvents = 3000;
  std::atomic<int> dropped{0};
  std::atomic<bool> stop{false};
  std::thread toggler([&] {
    while (!stop.load()) {
      registry_.setCallback(&pageCallback);
      registry_.clearCallback();
    }
  });
  std::vector<std::thread> emitters;
  for (int t = 0; t < kEmitters; ++t) {
    emitters.emplace_back([&] {
      for (int i = 0; i < kEvents; ++i)
        registry_.emitEvent(BridgeEvent::Editor, table_->alloc(2), [&] { ++dropped; });
    });
  }
  for (auto& e : emitters) e.join();
  stop = true;
  toggler.join();
  EXPECT_EQ(page_.received.size() + size_t(dropped.load()), size_t(kEmitters * kEvents));
  EXPECT_EQ(table_->count(), 0u);
}

struct UtilCall {
  std::string name;
  uint32_t handle;
  uint64_t id;
};
std::vector<UtilCall>* gUtilCalls = nullptr;
int utilCallback(const std::string& name, uint32_t handle, uint64_t id) {
  gUtilCalls->push_back({name, handle, id});
  return 0;
}

class JsUtilRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { gUtilCalls = &calls_; }
  void TearDown() override { gUtilCalls = nullptr; }

  std::shared_ptr<ApiBufferTable> table_ = std::make_shared<ApiBufferTable>();
  JsUtilRegistry registry_{table_};
  std::vector<UtilCall> calls_;
};

TEST_F(JsUtilRegistryTest, EachUtilityCallsThePageUnderItsName) {
  registry_.setCallback(&utilCallback);
  using Method = void (JsUtilRegistry::*)(uint32_t, JsUtilCompletion);
  const std::pair<Method, const char*> methods[] = {
      {&JsUtilRegistry::saveOfflineData, "saveOfflineData"},
      {&JsUtilRegistry::applyOfflineDatas, "applyOfflineDatas"},
      {&JsUtilRegistry::wordTokenizer, "wordTokenizer"},
      {&JsUtilRegistry::reportMetrics, "reportMetrics"},
      {&JsUtilRegistry::completeApplyOfflineDatas, "completeApplyOfflineDatas"},
      {&JsUtilRegistry::notifyAiOperationFlowChanged, "notifyAiOperationFlowChanged"},
  };
  for (auto [method, name] : methods) {
    const uint32_t h = table_->alloc(1);
    (registry_.*method)(h, [](uint32_t) {});
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back().name, name);
    EXPECT_EQ(calls_.back().handle, h);
  }
  EXPECT_LT(calls_.front().id, calls_.back().id);
}

TEST_F(JsUtilRegistryTest, AnswerRunsItsCompletionOnceAndStrayAnswersAreFreed) {
  registry_.setCallback(&utilCallback);
  std::vector<uint32_t> answers;
  registry_.wordTokenizer(table_->alloc(1), [&](uint32_t h) {
    answers.push_back(h);
    table_->free(h);
  });
  ASSERT_EQ(calls_.size(), 1u);
  const uint64_t id = calls_[0].id;
  table_->free(calls_[0].handle);  // the page reads and frees the request

  const uint32_t first = table_->alloc(3);
  registry_.callbackJsUtil(first, id);
  const uint32_t second = table_->alloc(3);
  registry_.callbackJsUtil(second, id);
  const uint32_t unknown = table_->alloc(3);
  registry_.callbackJsUtil(unknown, id + 1000);
  EXPECT_EQ(answers, std::vector<uint32_t>{first});
  EXPECT_EQ(table_->count(), 0u);
}

TEST_F(JsUtilRegistryTest, FirstCompletionUnderAnIdStays) {
  const uint64_t id = JsUtilRegistry::nextCallbackId();
  int which = 0;
  registry_.registerCompletion(id, [&](uint32_t) { which = 1; });
  registry_.registerCompletion(id, [&](uint32_t) { which = 2; });
  registry_.registerCompletion(id + 1, {});
  EXPECT_EQ(registry_.pendingCount(), 1u);
  registry_.callbackJsUtil(ApiBufferTable::kInvalidHandle, id);
  EXPECT_EQ(which, 1);
}

TEST_F(JsUtilRegistryTest, WithoutAPageCallbackNothingIsSentAndTheRequestIsFreed) {
  const uint64_t before = JsUtilRegistry::nextCallbackId();
  bool completed = false;
  registry_.saveOfflineData(table_->alloc(10), [&](uint32_t) { completed = true; });
  registry_.setCallback(&utilCallback);
  registry_.clearCallbacks();
  registry_.reportMetrics(table_->alloc(10), {});
  EXPECT_FALSE(completed);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(registry_.pendingCount(), 0u);
  EXPECT_EQ(table_->count(), 0u);
  EXPECT_EQ(JsUtilRegistry::nextCallbackId(), before + 1);  // no id was taken
}

}  // namespace
}  // namespace bridge
