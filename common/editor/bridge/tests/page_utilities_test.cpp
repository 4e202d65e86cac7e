// The engine's utility calls into the page: offline records, the word tokenizer and metrics, with
// the page's side played here through the adapter's registry and buffer table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/metrics_sinks.h"
#include "bridge/src/storage/js_offline_data_io_delegate.h"
#include "bridge/src/word_tokenizer.h"

namespace bridge {
namespace {

struct Sent {
  std::string name;
  uint64_t id;
  Schema::BridgeJsUtilInvoke invoke;
};
std::vector<Sent>* gSent = nullptr;

// The page: reads and frees each request buffer.
int pageUtility(const std::string& name, uint32_t handle, uint64_t id) {
  auto table = BridgeAdapter::instance()->bufferTable();
  const auto* data = static_cast<const uint8_t*>(table->get(handle));
  std::vector<uint8_t> bytes(data, data + table->size(handle));
  table->free(handle);
  Sent sent{name, id, {}};
  kiwi::ByteBuffer bb(bytes.data(), bytes.size());
  EXPECT_TRUE(sent.invoke.decode(bb, nullptr));
  gSent->push_back(std::move(sent));
  return 0;
}

class CapturingSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override { lines.emplace_back(entry.text_message()); }
  std::vector<std::string> lines;
};

class PageUtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSent = &sent_;
    registry_->setCallback(&pageUtility);
    absl::AddLogSink(&log_);
    baseline_ = table_->count();
  }
  void TearDown() override {
    registry_->clearCallbacks();
    absl::RemoveLogSink(&log_);
    gSent = nullptr;
  }
  // The page's answer to the last call.
  void answer(const Schema::BridgeJsUtilCallback& message) {
    ASSERT_FALSE(sent_.empty());
    registry_->callbackJsUtil(adapter_->encodeToBuffer(message), sent_.back().id);
  }
  uint32_t dataBuffer(const std::string& bytes) { return adapter_->copyToBuffer(bytes.data(), bytes.size()); }

  std::shared_ptr<BridgeAdapter> adapter_ = BridgeAdapter::instance();
  std::shared_ptr<ApiBufferTable> table_ = adapter_->bufferTable();
  std::shared_ptr<JsUtilRegistry> registry_ = adapter_->jsUtilRegistry();
  std::vector<Sent> sent_;
  CapturingSink log_;
  size_t baseline_ = 0;
};

// What loadAll's completion received.
struct Loaded {
  std::vector<dataproc::OfflineData> records;
  uint32_t epoch = 0;
  int calls = 0;
  dataproc::OfflineDataIODelegate::LoadCallback callback() {
    return [this](std::vector<dataproc::OfflineData>&& r, uint32_t e) {
      records = std::move(r);
      epoch = e;
      ++calls;
    };
  }
};

std::shared_ptr<Schema::OfflineData> record(uint32_t session, std::vector<std::string> ids,
                                            std::vector<uint32_t> datas) {
  auto r = std::make_shared<Schema::OfflineData>();
  r->set_sessionId(session);
  r->set_savedAt(1700000000);
  r->set_nodeIds(ids);
  r->set_datas(datas);
  return r;
}

TEST_F(PageUtilitiesTest, SaveSendsOneBufferPerEntryInOrder) {
  JsOfflineDataIODelegate delegate;
  dataproc::OfflineData data{9, 1700000001, {{"1:2", {1, 2}}, {"1:3", {3}}, {"1:4", {}}}};
  delegate.save(data);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].name, "saveOfflineData");
  auto saved = sent_[0].invoke.saveOfflineData()->offlineData();
  EXPECT_EQ(*saved->sessionId(), 9u);
  EXPECT_EQ(*saved->savedAt(), 1700000001);
  EXPECT_EQ(*saved->nodeIds(), (std::vector<std::string>{"1:2", "1:3", "1:4"}));
  ASSERT_EQ(saved->datas()->size(), 3u);
  EXPECT_EQ(table_->size((*saved->datas())[0]), 2u);
  for (uint32_t h : *saved->datas()) table_->free(h);  // the page frees them
  EXPECT_EQ(table_->count(), baseline_);

  // Without the page's utility nothing is sent and nothing is left in the table.
  registry_->clearCallbacks();
  delegate.save(data);
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_EQ(table_->count(), baseline_);
}

TEST_F(PageUtilitiesTest, LoadAllHandsOnTheAnswersRecordsAndEpoch) {
  JsOfflineDataIODelegate delegate;
  Loaded loaded;
  auto& [got, gotEpoch, calls] = loaded;
  auto done = loaded.callback();
  delegate.loadAll(3, done);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].name, "applyOfflineDatas");
  EXPECT_EQ(*sent_[0].invoke.applyOfflineDatas()->epoch(), 3u);

  auto applied = std::make_shared<Schema::ApplyOfflineDatasCallback>();
  applied->set_epoch(4);  // the page's epoch is the one handed on
  applied->set_offlineDatas({record(5, {"5:1", "5:2"}, {dataBuffer("ab"), dataBuffer("c")})});
  Schema::BridgeJsUtilCallback message;
  message.set_applyOfflineDatas(applied);
  answer(message);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(gotEpoch, 4u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sessionId, 5u);
  ASSERT_EQ(got[0].items.size(), 2u);
  EXPECT_EQ(got[0].items[1].nodeId, "5:2");
  EXPECT_EQ(got[0].items[1].data, std::vector<uint8_t>{'c'});
  EXPECT_EQ(log_.lines.back(),
            "[JsOfflineDataIoDelegate::loadAll] cpp received 1 offline data entries from JS, epoch=4");
  EXPECT_EQ(table_->count(), baseline_);
}

// Bad answers: a count mismatch empties the answer, incomplete records are left out, and every
// buffer they name is released.
TEST_F(PageUtilitiesTest, BadAnswersReleaseEveryBuffer) {
  JsOfflineDataIODelegate delegate;
  Loaded loaded;
  auto& [got, gotEpoch, calls] = loaded;
  auto done = loaded.callback();

  delegate.loadAll(8, done);
  auto applied = std::make_shared<Schema::ApplyOfflineDatasCallback>();
  applied->set_epoch(8);
  applied->set_offlineDatas({record(1, {"1:1"}, {dataBuffer("x")}), record(2, {"2:1"}, {dataBuffer("y")}),
                             record(3, {"3:1", "3:2"}, {dataBuffer("z")}),
                             record(4, {"4:1"}, {dataBuffer("w")})});
  Schema::BridgeJsUtilCallback message;
  message.set_applyOfflineDatas(applied);
  answer(message);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(
      log_.lines.front(),
      "[JsOfflineDataIoDelegate::fromOfflineDatas] data size mismatch: nodeIds=2, datas=1, sessionId=3");
  EXPECT_EQ(table_->count(), baseline_);

  delegate.loadAll(9, done);
  auto partial = record(6, {"6:1"}, {dataBuffer("v")});
  auto incomplete = std::make_shared<Schema::OfflineData>();
  incomplete->set_nodeIds({"7:1"});
  incomplete->set_datas({dataBuffer("u")});
  auto noEpoch = std::make_shared<Schema::ApplyOfflineDatasCallback>();
  noEpoch->set_offlineDatas({incomplete, partial});
  message.set_applyOfflineDatas(noEpoch);
  answer(message);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(gotEpoch, 9u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sessionId, 6u);
  EXPECT_EQ(table_->count(), baseline_);

  // An answer without the offline message at all.
  delegate.loadAll(10, done);
  answer(Schema::BridgeJsUtilCallback());
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(gotEpoch, 10u);

  // No page utility: nothing is sent, done never runs, nothing is logged.
  registry_->clearCallbacks();
  const size_t lines = log_.lines.size();
  delegate.loadAll(11, done);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(log_.lines.size(), lines);
  EXPECT_EQ(table_->count(), baseline_);
}

TEST_F(PageUtilitiesTest, LoadFinishTellsThePage) {
  JsOfflineDataIODelegate delegate;
  delegate.loadFinish(7, false);
  EXPECT_EQ(log_.lines.back(), "[JsOfflineDataIoDelegate::loadFinish] epoch=7, shouldDelete=false");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].name, "completeApplyOfflineDatas");
  EXPECT_EQ(*sent_[0].invoke.completeApplyOfflineDatas()->epoch(), 7u);
  EXPECT_FALSE(*sent_[0].invoke.completeApplyOfflineDatas()->shouldDelete());
}

std::vector<std::shared_ptr<Schema::WordData>> words(std::vector<uint32_t> starts) {
  std::vector<std::shared_ptr<Schema::WordData>> out;
  for (uint32_t s : starts) {
    auto w = std::make_shared<Schema::WordData>();
    w->set_text("w");
    w->set_start(s);
    out.push_back(w);
  }
  return out;
}

TEST(WordRangeTest, RangeAroundPosition) {
  using R = std::pair<std::optional<uint32_t>, std::optional<uint32_t>>;
  EXPECT_EQ(wordRangeAround(words({0, 6, 12}), 7), (R{6, 12}));
  EXPECT_EQ(wordRangeAround(words({0, 6, 12}), 6), (R{6, 12}));
  EXPECT_EQ(wordRangeAround(words({0, 6, 12}), 14), (R{12, std::nullopt}));
  EXPECT_EQ(wordRangeAround(words({3, 6}), 1), (R{}));
  EXPECT_EQ(wordRangeAround(words({}), 1), (R{}));
}

struct EditedText : WordSelectionTarget {
  uint32_t counter = 0;
  std::vector<std::pair<uint32_t, std::optional<uint32_t>>> selected;
  uint32_t wordRequestCounter() const override { return counter; }
  void selectWord(uint32_t start, std::optional<uint32_t> end) override { selected.emplace_back(start, end); }
};

TEST_F(PageUtilitiesTest, WordTokenizerSelectsOnlyForTheLatestTap) {
  auto text = std::make_shared<EditedText>();
  std::shared_ptr<WordSelectionTarget> target = text;
  WordTokenizer tokenizer([&] { return target; });
  auto reply = [&](uint32_t sequence, std::vector<uint32_t> starts) {
    auto response = std::make_shared<Schema::TokenzierResponseData>();
    response->set_sequence(sequence);
    response->set_words(words(starts));
    auto callback = std::make_shared<Schema::WordTokenizerCallback>();
    callback->set_response(response);
    Schema::BridgeJsUtilCallback message;
    message.set_wordTokenizer(callback);
    return message;
  };

  tokenizer.tokenizer(text->counter++, 7, "hello world again");
  const uint64_t firstId = sent_.back().id;
  EXPECT_EQ(sent_.back().name, "wordTokenizer");
  EXPECT_EQ(*sent_.back().invoke.wordTokenizer()->request()->text(), "hello world again");
  tokenizer.tokenizer(text->counter++, 14, "hello world again");
  registry_->callbackJsUtil(adapter_->encodeToBuffer(reply(0, {0, 6, 12})), firstId);  // stale
  EXPECT_TRUE(text->selected.empty());
  answer(reply(1, {0, 6, 12}));
  ASSERT_EQ(text->selected.size(), 1u);
  EXPECT_EQ(text->selected[0], std::make_pair(12u, std::optional<uint32_t>()));

  // No text being edited: the answer is still released.
  target = nullptr;
  tokenizer.tokenizer(text->counter++, 1, "x");
  answer(reply(2, {0}));
  EXPECT_EQ(text->selected.size(), 1u);
  EXPECT_EQ(table_->count(), baseline_);
}

foundation::PerfEvent perfEvent(uint8_t type, uint16_t code, uint64_t category,
                                foundation::PerfArgs args = {}) {
  foundation::PerfEvent e;
  e.type = type;
  e.nameCode = code;
  e.nameSet = type == 0 ? 0 : type == 3 ? 2 : 1;
  e.category = category;
  e.timestampUs = 5'000'999;
  e.durationUs = 2500;
  e.value = 42.5;
  e.args = std::move(args);
  return e;
}

TEST_F(PageUtilitiesTest, SentrySinkReportsEachRecord) {
  SentrySink sink(registry_);
  const foundation::PerfEvent batch[] = {
      perfEvent(0, 63, 1ull << 1 | 1ull << 3, {{"nodes", "12"}, {"pages", "2"}}),
      perfEvent(3, 10, 0),
      perfEvent(2, 1, 1ull << 10),
      perfEvent(1, 21, ~0ull),
  };
  sink.exportEvents(batch);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].name, "reportMetrics");
  const auto& metrics = *sent_[0].invoke.reportMetrics()->metrics();
  ASSERT_EQ(metrics.size(), 4u);
  EXPECT_EQ(*metrics[0]->timestamp(), 5000);
  EXPECT_EQ(*metrics[0]->name(), "document_build_tree");
  EXPECT_EQ(*metrics[0]->value(), 2.5f);
  EXPECT_EQ(*metrics[0]->metricKind(), 2u);
  EXPECT_EQ(*metrics[0]->unit(), "millisecond");
  ASSERT_EQ(metrics[0]->attributes()->size(), 3u);
  EXPECT_EQ(*metrics[0]->attributes()->back()->key(), "category");
  EXPECT_EQ(*metrics[0]->attributes()->back()->value(), "editing");
  EXPECT_EQ(*metrics[1]->value(), 1.0f);
  EXPECT_EQ(*metrics[1]->metricKind(), 0u);
  EXPECT_EQ(metrics[1]->unit(), nullptr);
  EXPECT_EQ(*metrics[1]->attributes()->back()->value(), "none");
  EXPECT_EQ(*metrics[2]->metricKind(), 1u);
  EXPECT_EQ(*metrics[2]->value(), 42.5f);
  EXPECT_EQ(*metrics[2]->attributes()->back()->value(), "unknown");
  EXPECT_EQ(*metrics[3]->metricKind(), 0u);
  EXPECT_EQ(*metrics[3]->attributes()->back()->value(), "all");

  sink.exportEvents({});
  SentrySink(nullptr).exportEvents(batch);
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_EQ(table_->count(), baseline_);
}

TEST(DebugSinkTest, KeepsTheLatestOfThreeTimings) {
  DebugSink sink;
  const foundation::PerfEvent batch[] = {
      perfEvent(0, 63, 1, {{"a", "1"}}),
      perfEvent(0, 53, 1),
      perfEvent(2, 63, 1),
  };
  sink.exportEvents(batch);
  foundation::PerfEvent later = perfEvent(0, 63, 1, {{"b", "2"}});
  later.durationUs = 4000;
  sink.exportEvents({&later, 1});
  float ms = 0;
  foundation::PerfArgs args;
  ASSERT_TRUE(sink.latest(63, &ms, &args));
  EXPECT_EQ(ms, 4.0f);
  EXPECT_EQ(args, (foundation::PerfArgs{{"b", "2"}}));
  EXPECT_FALSE(sink.latest(53, &ms, &args));
  EXPECT_EQ(DebugSink::instance(), DebugSink::instance());
  EXPECT_EQ(DebugSink::instance()->name(), "DebugSink");
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST_F(PageUtilitiesTest, AiOperationFlowChangeReachesThePageUtility) {
  adapter_->notifyAiOperationFlowChanged();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].name, "notifyAiOperationFlowChanged");
  EXPECT_TRUE(sent_[0].invoke.notifyAiOperationFlowChanged());
  registry_->clearCallbacks();
  adapter_->notifyAiOperationFlowChanged();
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_EQ(table_->count(), baseline_);
}

}  // namespace
}  // namespace bridge
