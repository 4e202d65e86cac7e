#pragma once

#include "absl/base/config.h"
#include "absl/log/log_sink.h"

namespace absl {
ABSL_NAMESPACE_BEGIN

// The registry keeps raw pointers: a sink must be removed before it is destroyed. Adding a sink
// twice, removing one that is not registered, or a null sink, is fatal.
void AddLogSink(absl::LogSink* sink);
void RemoveLogSink(absl::LogSink* sink);

// Flushes every registered sink.
void FlushLogSinks();

ABSL_NAMESPACE_END
}  // namespace absl
