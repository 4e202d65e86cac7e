#include "foundation/src/perf_recorder.h"

#include <algorithm>
#include <chrono>

namespace foundation {
namespace {

int64_t wallClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t steadyClockUs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         1000;
}

// The caller's argument map is moved into the event, never copied.
PerfEvent makeEvent(PerfEventType type, PerfNameSet nameSet, uint16_t nameCode, uint64_t category,
                    int64_t timestampUs, int64_t durationUs, double value, PerfArgs&& args) {
  PerfEvent event;
  event.type = static_cast<uint8_t>(type);
  event.nameCode = nameCode;
  event.nameSet = static_cast<uint8_t>(nameSet);
  event.category = category;
  event.timestampUs = timestampUs;
  event.durationUs = durationUs;
  event.value = value;
  event.args = std::move(args);
  return event;
}

}  // namespace

PerfEventBuffer::PerfEventBuffer(uint64_t cap) : capacity(cap) {
  active.reserve(capacity);
  spare.reserve(capacity);
}

void PerfEventBuffer::append(PerfEvent&& event) {
  std::lock_guard lock(mutex);
  if (active.size() < capacity) {
    active.push_back(std::move(event));
    return;
  }
  ++dropped;
  // With no room at all the new event is the one dropped.
  if (capacity == 0) return;
  active[head] = std::move(event);
  head = (head + 1) % active.size();
}

std::vector<PerfEvent> PerfEventBuffer::takeBatch() {
  std::lock_guard lock(mutex);
  std::rotate(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(head), active.end());
  head = 0;
  std::vector<PerfEvent> batch = std::move(active);
  // The spare list still holds the previous batch's events (unless a concurrent flush has it).
  spare.clear();
  active = std::move(spare);
  spare = std::vector<PerfEvent>();
  if (active.capacity() < capacity) active.reserve(capacity);
  return batch;
}

void PerfEventBuffer::returnBatch(std::vector<PerfEvent>&& batch) {
  std::lock_guard lock(mutex);
  // Kept as the spare list so the next drain reuses its storage; its events die then.
  if (spare.capacity() == 0) spare = std::move(batch);
}

PerfRecorder& PerfRecorder::instance() {
  static PerfRecorder recorder;
  return recorder;
}

PerfRecorder::PerfRecorder() = default;

PerfRecorder::~PerfRecorder() {
  shutdown();
}

void PerfRecorder::init(const PerfConfig& config) {
  std::lock_guard lock(mutex_);
  if (initialised_) return;
  config_ = config;
  auto sampler = std::make_unique<PerfSampler>();
  sampler->sampleRate = config.sampleRate;
  sampler->categoryMask = config.categoryMask;
  sampler->generator.seed(std::random_device{}());
  sampler_ = std::move(sampler);
  buffer_ = std::make_unique<PerfEventBuffer>(config.bufferCapacity);
  samplerView_ = sampler_.get();
  recording_ = config.enabled;
  initialised_ = true;
}

void PerfRecorder::addSink(std::shared_ptr<PerfSink> sink) {
  if (!sink) return;
  std::lock_guard lock(sinks_.mutex);
  if (std::find(sinks_.sinks.begin(), sinks_.sinks.end(), sink) != sinks_.sinks.end()) return;
  sinks_.sinks.push_back(std::move(sink));
}

bool PerfRecorder::accepts(uint64_t category) {
  if (!recording_) return false;
  PerfSampler* sampler = samplerView_;
  if (!sampler || !sampler->enabled) return false;
  if ((category & sampler->categoryMask) == 0) return false;
  if ((category & sampler->alwaysMask) != 0) return true;
  if (sampler->sampleRate >= 1) return true;
  if (sampler->sampleRate <= 0) return false;
  std::lock_guard lock(sampler->mutex);
  return sampler->sampleRate > sampler->uniform(sampler->generator);
}

void PerfRecorder::append(PerfEvent&& event) {
  if (buffer_) buffer_->append(std::move(event));
}

void PerfRecorder::record(uint64_t category, PerfEventName name, PerfArgs args) {
  if (!accepts(category)) return;
  append(makeEvent(PerfEventType::kEvent, PerfNameSet::kEvent, static_cast<uint16_t>(name), category,
                   wallClockUs(), 0, 0, std::move(args)));
}

void PerfRecorder::recordGauge(uint64_t category, PerfMetricName name, double value, PerfArgs args) {
  if (!accepts(category)) return;
  append(makeEvent(PerfEventType::kGauge, PerfNameSet::kMetric, static_cast<uint16_t>(name), category,
                   wallClockUs(), 0, value, std::move(args)));
}

void PerfRecorder::recordSpan(uint64_t category, PerfSpanName name, int64_t startUs, int64_t durationUs,
                              PerfArgs args) {
  if (!accepts(category)) return;
  append(makeEvent(PerfEventType::kSpan, PerfNameSet::kSpan, static_cast<uint16_t>(name), category, startUs,
                   durationUs, 0, std::move(args)));
}

std::vector<std::shared_ptr<PerfSink>> PerfRecorder::sinkSnapshot() const {
  std::lock_guard lock(sinks_.mutex);
  return sinks_.sinks;
}

void PerfRecorder::exportAndFlushSinks() {
  if (buffer_) {
    std::vector<PerfEvent> batch = buffer_->takeBatch();
    if (!batch.empty()) {
      for (const std::shared_ptr<PerfSink>& sink : sinkSnapshot()) {
        if (sink && sink->isEnabled()) sink->exportEvents(batch);
      }
    }
    buffer_->returnBatch(std::move(batch));
  }
  for (const std::shared_ptr<PerfSink>& sink : sinkSnapshot()) {
    if (sink && sink->isEnabled()) sink->flush();
  }
}

void PerfRecorder::flush() {
  exportAndFlushSinks();
}

void PerfRecorder::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (initialised_) {
      exportAndFlushSinks();
      initialised_ = false;
    }
    recording_ = false;
  }
  std::lock_guard lock(sinks_.mutex);
  sinks_.sinks.clear();
}

bool PerfRecorder::canOpenScope(uint64_t category) const {
  const PerfSampler* sampler = samplerView_;
  return recording_ && sampler && (category & sampler->categoryMask) != 0;
}

uint64_t PerfRecorder::droppedCount() const {
  if (!buffer_) return 0;
  std::lock_guard lock(buffer_->mutex);
  return buffer_->dropped;
}

PerfConfig PerfRecorder::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

PerfScope::PerfScope(uint64_t category, PerfSpanName name)
    : PerfScope(PerfRecorder::instance(), category, name) {}

PerfScope::PerfScope(PerfRecorder& recorder, uint64_t category, PerfSpanName name) : recorder_(recorder) {
  if (!recorder_.canOpenScope(category)) return;
  span_.emplace(OpenSpan{category, static_cast<uint32_t>(name), steadyClockUs(), wallClockUs(), {}, false});
}

PerfScope::~PerfScope() {
  close();
}

void PerfScope::addArg(std::string_view key, std::string_view value) {
  if (!span_) return;
  span_->args.insert_or_assign(std::string(key), std::string(value));
}

void PerfScope::addArgs(const PerfArgs& args) {
  if (!span_) return;
  for (const auto& [key, value] : args) span_->args.insert_or_assign(key, value);
}

void PerfScope::close() {
  if (!span_ || span_->closed) return;
  span_->closed = true;
  const int64_t duration = steadyClockUs() - span_->startSteadyUs;
  recorder_.recordSpan(span_->category, static_cast<PerfSpanName>(span_->nameCode), span_->startWallUs,
                       duration, span_->args);
}

}  // namespace foundation
