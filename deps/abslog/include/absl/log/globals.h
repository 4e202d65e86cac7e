#pragma once

#include <string_view>

#include "absl/base/config.h"
#include "absl/base/log_severity.h"

namespace absl {
ABSL_NAMESPACE_BEGIN

// Entries below the minimum level are dropped before they reach any sink or standard error
// (FATAL statements still end the program). Default: INFO.
absl::LogSeverityAtLeast MinLogLevel();
void SetMinLogLevel(absl::LogSeverityAtLeast severity);

class ScopedMinLogLevel final {
 public:
  explicit ScopedMinLogLevel(absl::LogSeverityAtLeast severity);
  ScopedMinLogLevel(const ScopedMinLogLevel&) = delete;
  ScopedMinLogLevel& operator=(const ScopedMinLogLevel&) = delete;
  ~ScopedMinLogLevel();

 private:
  absl::LogSeverityAtLeast saved_;
};

// Entries at or above the threshold are written to standard error (FATAL always is).
// Default: ERROR.
absl::LogSeverityAtLeast StderrThreshold();
void SetStderrThreshold(absl::LogSeverityAtLeast severity);
inline void SetStderrThreshold(absl::LogSeverity severity) {
  SetStderrThreshold(static_cast<absl::LogSeverityAtLeast>(severity));
}

class ScopedStderrThreshold final {
 public:
  explicit ScopedStderrThreshold(absl::LogSeverityAtLeast severity);
  ScopedStderrThreshold(const ScopedStderrThreshold&) = delete;
  ScopedStderrThreshold& operator=(const ScopedStderrThreshold&) = delete;
  ~ScopedStderrThreshold();

 private:
  absl::LogSeverityAtLeast saved_;
};

// Whether the "I1231 23:59:59.123456   1234 file.cc:12] " prefix is written. Default: true.
bool ShouldPrependLogPrefix();
void EnableLogPrefix(bool on_off);

// A log statement at this file (matched by base name or full path) and line also carries a stack
// trace in its entry.
void SetLogBacktraceLocation(std::string_view file, int line);
void ClearLogBacktraceLocation();

// Verbose logging: VLOG(n) is on when n is at most the level of the statement's file. A module
// pattern is matched against the file's base name without extension (or the whole path when the
// pattern holds a '/'), with '*' and '?' wildcards; the most recently added matching pattern
// wins, otherwise the global level applies. Both setters return the level that applied before.
int SetGlobalVLogLevel(int log_level);
int SetVLogLevel(std::string_view module_pattern, int log_level);

ABSL_NAMESPACE_END
}  // namespace absl
