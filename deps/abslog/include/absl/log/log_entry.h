#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "absl/base/config.h"
#include "absl/base/log_severity.h"
#include "absl/time/time.h"

namespace absl {
ABSL_NAMESPACE_BEGIN

namespace log_internal {
class LogMessage;
}  // namespace log_internal

// One finished log statement as handed to every LogSink. Views returned by the accessors are
// valid only during LogSink::Send.
class LogEntry final {
 public:
  using tid_t = pid_t;
  static constexpr int kNoVerbosityLevel = -1;
  static constexpr int kNoVerboseLevel = -1;

  LogEntry(const LogEntry&) = delete;
  LogEntry& operator=(const LogEntry&) = delete;

  std::string_view source_filename() const { return file_; }
  std::string_view source_basename() const { return basename_; }
  int source_line() const { return line_; }
  bool prefix() const { return prefix_; }
  absl::LogSeverity log_severity() const { return severity_; }
  int verbosity() const { return verbosity_; }
  absl::Time timestamp() const { return timestamp_; }
  tid_t tid() const { return tid_; }

  std::string_view text_message_with_prefix_and_newline() const { return buffer_; }
  std::string_view text_message_with_prefix() const {
    return std::string_view(buffer_).substr(0, buffer_.size() - 1);
  }
  std::string_view text_message_with_newline() const { return std::string_view(buffer_).substr(prefixLen_); }
  std::string_view text_message() const {
    return std::string_view(buffer_).substr(prefixLen_, buffer_.size() - prefixLen_ - 1);
  }
  const char* text_message_with_prefix_and_newline_c_str() const { return buffer_.c_str(); }

  // Empty unless a backtrace was requested for this statement's location.
  std::string_view stacktrace() const { return stacktrace_; }

 private:
  friend class log_internal::LogMessage;
  LogEntry() = default;

  std::string file_;
  std::string_view basename_;
  int line_ = 0;
  bool prefix_ = true;
  absl::LogSeverity severity_ = absl::LogSeverity::kInfo;
  int verbosity_ = kNoVerbosityLevel;
  absl::Time timestamp_;
  tid_t tid_ = 0;
  // Prefix, message text and one trailing newline.
  std::string buffer_;
  size_t prefixLen_ = 0;
  std::string stacktrace_;
};

ABSL_NAMESPACE_END
}  // namespace absl
