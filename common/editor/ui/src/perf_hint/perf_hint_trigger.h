#pragma once

#include <memory>
#include <string>

#include "foundation/src/trigger.h"
#include "ui/src/perf_hint/perf_hint_record.h"

namespace ui::perf_hint {

// Told of every performance hint detected on a node.
class PerfHintListener {
 public:
  virtual ~PerfHintListener() = default;
  virtual std::string name() const = 0;
  virtual void onPerfHintDetected(const PerfHintRecord& record) = 0;
};

class PerfHintTrigger : public foundation::Trigger<PerfHintListener> {
 public:
  PerfHintTrigger() : Trigger("PerfHintTrigger") {}
  void notifyDetected(const PerfHintRecord& record) const {
    notify([&](PerfHintListener& listener) { listener.onPerfHintDetected(record); });
  }
};

}  // namespace ui::perf_hint
