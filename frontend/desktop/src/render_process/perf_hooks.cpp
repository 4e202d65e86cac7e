#include "frontend/desktop/src/render_process/perf_hooks.h"

#include "frontend/desktop/src/perf/perf_trace.h"
#include "frontend/desktop/src/render_process/perf_marks.h"

namespace tovra {

PerfHooks perfHooks;

namespace {

void writeEvents(const PerfEventRecord* records, size_t count, void*) {
  PerfTrace& trace = PerfTrace::instance();
  for (size_t i = 0; i < count; ++i)
    trace.recordAt(records[i].name ? records[i].name : "", "{}", 0, records[i].durationUs,
                   records[i].timestampUs);
  perf_marks::flushMouseInputCount();
}

void writeEvent(const char* name, const char* attrs, uint64_t timestampUs, void*) {
  PerfTrace::instance().recordAt(name ? name : "", attrs, 0, 0, timestampUs);
}

}  // namespace

void installPerfHooks() {
  perfHooks.user = nullptr;
  perfHooks.onEvents = &writeEvents;
  perfHooks.onEvent = &writeEvent;
  perfHooks.enabled = PerfTrace::instance().isRecording();
}

}  // namespace tovra
