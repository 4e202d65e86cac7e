#include "absl/log/internal/log_message.h"

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/log/globals.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "abslog_state.h"

namespace absl {
ABSL_NAMESPACE_BEGIN

void LogSink::KeyFunction() const {}

namespace log_internal {
namespace {

std::string_view Basename(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

char SeverityChar(absl::LogSeverity severity) {
  switch (severity) {
    case absl::LogSeverity::kInfo:
      return 'I';
    case absl::LogSeverity::kWarning:
      return 'W';
    case absl::LogSeverity::kError:
      return 'E';
    case absl::LogSeverity::kFatal:
      return 'F';
  }
  return 'U';
}

std::string CaptureStackTrace() {
  void* frames[64];
  int depth = ::backtrace(frames, 64);
  std::string out;
  char** symbols = ::backtrace_symbols(frames, depth);
  for (int i = 0; i < depth; ++i) {
    out += "    @ ";
    out += symbols ? symbols[i] : "?";
    out += '\n';
  }
  std::free(symbols);
  return out;
}

void WriteToStderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

LogMessage::LogMessage(const char* file, int line, absl::LogSeverity severity)
    : file_(file ? file : ""),
      line_(line),
      severity_(severity),
      prefix_(ShouldPrependLogPrefix()),
      savedErrno_(errno) {}

LogMessage::~LogMessage() {
  Flush();
}

LogMessage& LogMessage::AtLocation(std::string_view file, int line) {
  file_ = std::string(file);
  line_ = line;
  return *this;
}

LogMessage& LogMessage::NoPrefix() {
  prefix_ = false;
  return *this;
}

LogMessage& LogMessage::WithVerbosity(int verbose_level) {
  verbosity_ = verbose_level < 0 ? LogEntry::kNoVerbosityLevel : verbose_level;
  return *this;
}

LogMessage& LogMessage::WithPerror() {
  perror_ = true;
  return *this;
}

LogMessage& LogMessage::ToSinkAlso(absl::LogSink* sink) {
  extraSink_ = sink;
  extraSinkOnly_ = false;
  return *this;
}

LogMessage& LogMessage::ToSinkOnly(absl::LogSink* sink) {
  extraSink_ = sink;
  extraSinkOnly_ = true;
  return *this;
}

void LogMessage::Flush() {
  if (flushed_) return;
  flushed_ = true;
  const bool fatal = severity_ == absl::LogSeverity::kFatal;
  if (!fatal && static_cast<int>(severity_) < static_cast<int>(MinLogLevel())) return;

  LogEntry entry;
  entry.file_ = file_;
  entry.basename_ = Basename(entry.file_);
  entry.line_ = line_;
  entry.prefix_ = prefix_;
  entry.severity_ = severity_;
  entry.verbosity_ = verbosity_;
  entry.timestamp_ = absl::Now();
  entry.tid_ = static_cast<pid_t>(::syscall(SYS_gettid));

  if (prefix_) {
    absl::TimeZone zone = state::Initialized() ? absl::LocalTimeZone() : absl::UTCTimeZone();
    entry.buffer_ = absl::StrFormat("%c%s %7d %s:%d] ", SeverityChar(severity_),
                                    absl::FormatTime("%m%d %H:%M:%E6S", entry.timestamp_, zone), entry.tid_,
                                    std::string(entry.basename_), line_);
  }
  entry.prefixLen_ = entry.buffer_.size();
  entry.buffer_ += stream_.str();
  if (perror_) {
    entry.buffer_ += absl::StrFormat(": %s [%d]", std::strerror(savedErrno_), savedErrno_);
  }
  entry.buffer_ += '\n';
  if (state::BacktraceRequested(file_, entry.basename_, line_)) {
    entry.stacktrace_ = CaptureStackTrace();
  }

  if (extraSink_) extraSink_->Send(entry);
  if (!extraSinkOnly_) {
    const bool toStderr = fatal || static_cast<int>(severity_) >= static_cast<int>(StderrThreshold());
    if (!state::DispatchToSinks(entry) || toStderr) {
      // A statement logged from inside a sink reaches standard error only, whatever its level.
      WriteToStderr(entry.text_message_with_prefix_and_newline());
      if (!entry.stacktrace_.empty()) WriteToStderr(entry.stacktrace_);
    }
  }

  if (fatal && !quiet_) {
    FlushLogSinks();
    if (entry.stacktrace_.empty()) WriteToStderr(CaptureStackTrace());
    std::abort();
  }
}

void LogMessage::FailQuietly() {
  FlushLogSinks();
  std::fflush(stderr);
  _exit(1);
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {}

LogMessageFatal::LogMessageFatal(const char* file, int line, std::string_view failure_msg)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  stream() << failure_msg;
}

LogMessageFatal::~LogMessageFatal() {
  Flush();
  std::abort();  // Only reached when Flush already ran, which cannot happen for a fatal entry.
}

LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  quiet_ = true;
}

LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line, std::string_view failure_msg)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  quiet_ = true;
  stream() << failure_msg;
}

LogMessageQuietlyFatal::~LogMessageQuietlyFatal() {
  Flush();
  FailQuietly();
}

unsigned VLogSite::CurrentGeneration() {
  return state::VLogGeneration();
}

int VLogSite::Refresh() {
  unsigned generation = state::VLogGeneration();
  int level = state::VLogLevelFor(file_);
  level_.store(level, std::memory_order_relaxed);
  generation_.store(generation, std::memory_order_release);
  return level;
}

}  // namespace log_internal
ABSL_NAMESPACE_END
}  // namespace absl
