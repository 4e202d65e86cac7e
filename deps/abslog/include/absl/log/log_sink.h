#pragma once

#include "absl/base/config.h"
#include "absl/log/log_entry.h"

namespace absl {
ABSL_NAMESPACE_BEGIN

// Receives every log entry once registered with AddLogSink. Send may be called on any thread
// and concurrently; a message logged from inside Send reaches standard error only.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Send(const absl::LogEntry& entry) = 0;
  virtual void Flush() {}

 protected:
  LogSink() = default;
  LogSink(const LogSink&) = default;
  LogSink& operator=(const LogSink&) = default;

 private:
  virtual void KeyFunction() const;
};

ABSL_NAMESPACE_END
}  // namespace absl
