#include "bridge/include/bridge/base/metrics_sinks.h"

#include "bridge/include/bridge/base/bridge_adapter.h"

namespace bridge {

SentrySink::SentrySink(std::shared_ptr<JsUtilRegistry> registry) : registry_(std::move(registry)) {}

std::vector<std::shared_ptr<Schema::MetricsData>> SentrySink::toMetrics(
    std::span<const foundation::PerfEvent> events) const {
  std::vector<std::shared_ptr<Schema::MetricsData>> out;
  for (const foundation::PerfEvent& e : events) {
    if (!acceptsType(e.type) || !acceptsCategories(e.category)) continue;
    auto data = std::make_shared<Schema::MetricsData>();
    data->set_timestamp(e.timestampUs / 1000);
    data->set_name(std::string(foundation::perfEventNameText(e.nameSet, e.nameCode)));
    switch (e.type) {
      case 0:
        data->set_metricKind(2);
        data->set_value(static_cast<float>(static_cast<float>(e.durationUs) / 1000.0));
        data->set_unit("millisecond");
        break;
      case 1:
        data->set_metricKind(0);
        data->set_value(static_cast<float>(e.value));
        break;
      case 2:
        data->set_metricKind(1);
        data->set_value(static_cast<float>(e.value));
        break;
      case 3:
        data->set_metricKind(0);
        data->set_value(1.0f);
        break;
      default:
        break;
    }
    std::vector<std::shared_ptr<Schema::MetricsAttribute>> attributes;
    attributes.reserve(e.args.size() + 1);
    auto add = [&](const std::string& key, const std::string& value) {
      auto a = std::make_shared<Schema::MetricsAttribute>();
      a->set_key(key);
      a->set_value(value);
      attributes.push_back(std::move(a));
    };
    for (const auto& [key, value] : e.args) add(key, value);
    add("category", std::string(foundation::perfCategoryName(e.category)));
    data->set_attributes(attributes);
    out.push_back(std::move(data));
  }
  return out;
}

void SentrySink::exportEvents(std::span<const foundation::PerfEvent> events) {
  if (!registry_ || events.empty()) return;
  auto metrics = toMetrics(events);
  if (metrics.empty()) return;
  auto report = std::make_shared<Schema::ReportMetricsInvoke>();
  report->set_metrics(metrics);
  Schema::BridgeJsUtilInvoke invoke;
  invoke.set_reportMetrics(report);
  const uint32_t handle = BridgeAdapter::instance()->encodeToBuffer(invoke);
  registry_->reportMetrics(handle, {});
}

std::shared_ptr<DebugSink> DebugSink::instance() {
  static const std::shared_ptr<DebugSink> sink = std::make_shared<DebugSink>();
  return sink;
}

void DebugSink::exportEvents(std::span<const foundation::PerfEvent> events) {
  std::lock_guard lock(mutex_);
  for (const foundation::PerfEvent& e : events) {
    if (e.type != 0) continue;
    const uint16_t id = e.nameCode;
    if (id != 52 && id != 63 && id != 64) continue;
    durations_[id] = static_cast<float>(static_cast<float>(e.durationUs) / 1000.0);
    attributes_[id] = e.args;
  }
}

bool DebugSink::latest(uint16_t timingId, float* durationMs, foundation::PerfArgs* attributes) const {
  std::lock_guard lock(mutex_);
  auto it = durations_.find(timingId);
  if (it == durations_.end()) return false;
  if (durationMs) *durationMs = it->second;
  if (attributes) *attributes = attributes_.at(timingId);
  return true;
}

}  // namespace bridge
