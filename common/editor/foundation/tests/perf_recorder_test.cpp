#include "foundation/src/perf_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace foundation {
namespace {

class RecordingSink : public PerfSink {
 public:
  explicit RecordingSink(PerfRecorder* recorder = nullptr) : recorder_(recorder) {}
  void exportEvents(std::span<const PerfEvent> events) override {
    batches.emplace_back(events.begin(), events.end());
    // A sink may record while it runs; that event belongs to the next batch.
    if (recorder_) recorder_->record(+PerfCategory::kDebug, PerfEventName::kErrorOccurred);
  }
  void flush() override { ++flushes; }
  std::string_view name() const override { return "test"; }
  bool isEnabled() const override { return enabled_; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }

  std::vector<std::vector<PerfEvent>> batches;
  int flushes = 0;

 private:
  PerfRecorder* recorder_;
  bool enabled_ = true;
};

PerfConfig everything(uint64_t capacity = 4096) {
  PerfConfig config;
  config.sampleRate = 1.0;
  config.bufferCapacity = capacity;
  return config;
}

TEST(PerfRecorderTest, RecordsEveryKindWithItsNameSet) {
  PerfRecorder recorder;
  recorder.init(everything());
  auto sink = std::make_shared<RecordingSink>();
  recorder.addSink(sink);
  recorder.record(+PerfCategory::kEditing, PerfEventName::kPaste, {{"scene", "normal_render"}});
  recorder.recordGauge(+PerfCategory::kRender, PerfMetricName::kMemoryUsed, 12.5);
  recorder.recordSpan(+PerfCategory::kLayout, PerfSpanName::kLayoutCompute, 1000, 250);
  recorder.flush();
  ASSERT_EQ(sink->batches.size(), 1u);
  const std::vector<PerfEvent>& batch = sink->batches[0];
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].type, 3);
  EXPECT_EQ(batch[0].nameSet, 2);
  EXPECT_EQ(batch[0].nameCode, 72);
  EXPECT_EQ(batch[0].args.at("scene"), "normal_render");
  EXPECT_GT(batch[0].timestampUs, 1'600'000'000'000'000);
  EXPECT_EQ(batch[1].type, 2);
  EXPECT_EQ(batch[1].nameSet, 1);
  EXPECT_EQ(batch[1].value, 12.5);
  EXPECT_EQ(batch[1].durationUs, 0);
  EXPECT_EQ(batch[2].type, 0);
  EXPECT_EQ(batch[2].timestampUs, 1000);
  EXPECT_EQ(batch[2].durationUs, 250);
  EXPECT_EQ(batch[2].value, 0);
  EXPECT_EQ(sink->flushes, 1);
}

TEST(PerfRecorderTest, AcceptanceRules) {
  PerfRecorder before;
  before.record(+PerfCategory::kEditing, PerfEventName::kCopy);  // no init: dropped
  auto sink = std::make_shared<RecordingSink>();
  before.addSink(sink);
  before.flush();
  EXPECT_TRUE(sink->batches.empty());
  EXPECT_EQ(sink->flushes, 1);  // flush already works before init

  PerfRecorder masked;
  PerfConfig config = everything();
  config.categoryMask = +PerfCategory::kRender;
  masked.init(config);
  masked.init(everything());  // ignored
  EXPECT_EQ(masked.config().categoryMask, +PerfCategory::kRender);
  auto maskedSink = std::make_shared<RecordingSink>();
  masked.addSink(maskedSink);
  masked.record(0, PerfEventName::kCopy);
  masked.record(+PerfCategory::kEditing, PerfEventName::kCopy);
  masked.record(+PerfCategory::kRender, PerfEventName::kSlowFrame);
  masked.flush();
  ASSERT_EQ(maskedSink->batches.size(), 1u);
  EXPECT_EQ(maskedSink->batches[0].size(), 1u);

  PerfRecorder never;
  config = everything();
  config.sampleRate = 0;
  never.init(config);
  auto neverSink = std::make_shared<RecordingSink>();
  never.addSink(neverSink);
  for (int i = 0; i < 100; ++i) never.record(+PerfCategory::kRender, PerfEventName::kSlowFrame);
  never.flush();
  EXPECT_TRUE(neverSink->batches.empty());

  PerfRecorder off;
  config = everything();
  config.enabled = false;
  off.init(config);
  off.record(+PerfCategory::kRender, PerfEventName::kSlowFrame);
  EXPECT_FALSE(PerfScope(off, +PerfCategory::kRender, PerfSpanName::kDrag).active());
}

TEST(PerfRecorderTest, FullBufferDropsTheOldest) {
  PerfRecorder recorder;
  recorder.init(everything(4096));
  auto sink = std::make_shared<RecordingSink>();
  recorder.addSink(sink);
  for (int i = 0; i < 4097; ++i) {
    recorder.recordSpan(+PerfCategory::kRender, PerfSpanName::kRenderFrame, i, 1);
  }
  EXPECT_EQ(recorder.droppedCount(), 1u);
  recorder.flush();
  ASSERT_EQ(sink->batches.size(), 1u);
  ASSERT_EQ(sink->batches[0].size(), 4096u);
  EXPECT_EQ(sink->batches[0].front().timestampUs, 1);
  EXPECT_EQ(sink->batches[0].back().timestampUs, 4096);
}

TEST(PerfRecorderTest, ZeroCapacityDropsEverythingSafely) {
  PerfRecorder recorder;
  recorder.init(everything(0));
  recorder.record(+PerfCategory::kRender, PerfEventName::kSlowFrame);
  EXPECT_EQ(recorder.droppedCount(), 1u);
  recorder.flush();
}

TEST(PerfRecorderTest, SinksRegistrationAndEnabledFlag) {
  PerfRecorder recorder;
  recorder.init(everything());
  auto sink = std::make_shared<RecordingSink>(&recorder);
  auto disabled = std::make_shared<RecordingSink>();
  disabled->setEnabled(false);
  recorder.addSink(sink);
  recorder.addSink(sink);
  recorder.addSink(nullptr);
  recorder.addSink(disabled);
  recorder.record(+PerfCategory::kEditing, PerfEventName::kCopy);
  recorder.flush();
  ASSERT_EQ(sink->batches.size(), 1u);
  EXPECT_EQ(sink->flushes, 1);
  EXPECT_TRUE(disabled->batches.empty());
  EXPECT_EQ(disabled->flushes, 0);
  // The event the sink recorded during export arrives with the next flush.
  recorder.flush();
  ASSERT_EQ(sink->batches.size(), 2u);
  EXPECT_EQ(sink->batches[1][0].nameCode, static_cast<uint16_t>(PerfEventName::kErrorOccurred));
  // An empty buffer still flushes the sinks without exporting.
  sink->batches.clear();
  PerfRecorder quiet;
  quiet.init(everything());
  auto quietSink = std::make_shared<RecordingSink>();
  quiet.addSink(quietSink);
  quiet.flush();
  EXPECT_TRUE(quietSink->batches.empty());
  EXPECT_EQ(quietSink->flushes, 1);
}

TEST(PerfRecorderTest, ScopesRecordOneSpan) {
  PerfRecorder recorder;
  {
    PerfScope early(recorder, +PerfCategory::kRender, PerfSpanName::kDrag);
    EXPECT_FALSE(early.active());
    early.addArg("a", "b");
  }
  recorder.init(everything());
  auto sink = std::make_shared<RecordingSink>();
  recorder.addSink(sink);
  {
    PerfScope scope(recorder, +PerfCategory::kInteraction, PerfSpanName::kDrag);
    ASSERT_TRUE(scope.active());
    scope.addArg("k", "1");
    scope.addArg("k", "2");
    scope.addArgs({{"k", "3"}, {"other", "x"}});
    scope.close();
    scope.close();
  }
  recorder.flush();
  ASSERT_EQ(sink->batches.size(), 1u);
  ASSERT_EQ(sink->batches[0].size(), 1u);
  const PerfEvent& span = sink->batches[0][0];
  EXPECT_EQ(span.type, 0);
  EXPECT_EQ(span.nameCode, 1);
  EXPECT_EQ(span.args.at("k"), "3");
  EXPECT_EQ(span.args.at("other"), "x");
  EXPECT_GE(span.durationUs, 0);
}

TEST(PerfRecorderTest, ShutdownExportsWhatIsLeft) {
  auto sink = std::make_shared<RecordingSink>();
  {
    PerfRecorder recorder;
    recorder.init(everything());
    recorder.addSink(sink);
    recorder.record(+PerfCategory::kIo, PerfEventName::kDocumentSaved);
  }
  ASSERT_EQ(sink->batches.size(), 1u);
  EXPECT_EQ(sink->flushes, 1);
}

class CountingSink : public PerfSink {
 public:
  void exportEvents(std::span<const PerfEvent> events) override { exported += events.size(); }
  void flush() override {}
  std::string_view name() const override { return "count"; }
  bool isEnabled() const override { return true; }
  void setEnabled(bool) override {}
  std::atomic<size_t> exported{0};
};

TEST(PerfRecorderTest, ProducersAndFlushersOnSeveralThreads) {
  PerfRecorder recorder;
  recorder.init(everything(64));
  auto sink = std::make_shared<CountingSink>();
  recorder.addSink(sink);
  constexpr int kProducers = 4;
  constexpr int kEvents = 5000;
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&recorder] {
      for (int i = 0; i < kEvents; ++i) {
        recorder.record(+PerfCategory::kRender, PerfEventName::kSlowFrame, {{"i", std::to_string(i)}});
      }
    });
  }
  // Two flushing threads: each flush owns its batch while the sinks read it.
  std::vector<std::thread> flushers;
  for (int f = 0; f < 2; ++f) {
    flushers.emplace_back([&] {
      while (!done) recorder.flush();
    });
  }
  for (std::thread& t : threads) t.join();
  done = true;
  for (std::thread& t : flushers) t.join();
  recorder.flush();
  EXPECT_EQ(sink->exported + recorder.droppedCount(), size_t{kProducers * kEvents});
}

TEST(PerfRecorderTest, NamesForSinks) {
  EXPECT_EQ(perfCategoryName(0), "none");
  EXPECT_EQ(perfCategoryName(kPerfAllCategories), "all");
  EXPECT_EQ(perfCategoryName(+PerfCategory::kRender | +PerfCategory::kIo), "render");
  EXPECT_EQ(perfCategoryName(+PerfCategory::kAudit), "audit");
  EXPECT_EQ(perfCategoryName(1ull << 20), "unknown");
  EXPECT_EQ(perfEventTypeName(1), "counter");
  EXPECT_EQ(perfEventTypeName(9), "unknown");
  EXPECT_EQ(perfEventNameText(0, 53), "first_frame_draw");
  EXPECT_EQ(perfEventNameText(1, 60), "collab_unconfirmed_count");
  EXPECT_EQ(perfEventNameText(2, 101), "auto_layout_child_position");
  EXPECT_EQ(perfEventNameText(2, 100), "unknown");
}

}  // namespace
}  // namespace foundation
