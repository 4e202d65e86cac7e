#include "logging/src/logger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/base/log_severity.h"
#include "absl/log/globals.h"
#include "absl/log/initialize.h"
#include "absl/log/log_sink_registry.h"
#include "logging/src/entry_time.h"

namespace logging {
namespace {

std::once_flag gInitOnce;

// The logging library treats a second registration or a removal of an unregistered sink as
// fatal, so every change goes through the flag that tracks the sink.
void switchSink(absl::LogSink* sink, bool& registered, bool on) {
  if (registered == on) return;
  registered = on;
  if (on) {
    absl::AddLogSink(sink);
  } else {
    absl::RemoveLogSink(sink);
  }
}

}  // namespace

void Logger::ForwardingSink::Send(const absl::LogEntry& entry) {
  std::shared_ptr<LogReceiver> receiver = owner_->receiver();
  if (!receiver) return;
  std::string_view text = entry.stacktrace().empty() ? entry.text_message() : entry.stacktrace();
  LogFields fields;
  fields.reserve(3);
  fields.emplace_back(1, std::string(entry.source_basename()));
  fields.emplace_back(2, std::to_string(entry.source_line()));
  fields.emplace_back(3, formatEntryTime(entry.timestamp()));
  receiver->receive(static_cast<int>(entry.log_severity()), &text, &fields);
}

void Logger::ForwardingSink::Flush() {
  if (std::shared_ptr<LogReceiver> receiver = owner_->receiver()) receiver->flush();
}

void Logger::StdoutLogSink::Send(const absl::LogEntry& entry) {
  if (static_cast<int>(entry.log_severity()) >= static_cast<int>(absl::StderrThreshold())) return;
  if (!entry.stacktrace().empty()) {
    std::fwrite(entry.stacktrace().data(), 1, entry.stacktrace().size(), stdout);
  } else {
    std::string_view text = entry.text_message_with_newline();
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

void Logger::StdoutLogSink::Flush() {
  std::fflush(stdout);
}

Logger::Logger() : forwardingSink_(this) {}

Logger::~Logger() {
  disableForwarding();
  disableStdout();
  setReceiver(nullptr);
}

void Logger::init() {
  std::call_once(gInitOnce, [this] {
    absl::InitializeLog();
    absl::SetGlobalVLogLevel(0);
    absl::SetStderrThreshold(absl::LogSeverityAtLeast::kError);
    const char* value = std::getenv("LOGGING_ENABLE_STDOUT");
    if (value && std::strcmp(value, "1") == 0) enableStdout();
  });
}

void Logger::enableForwarding() {
  switchSink(&forwardingSink_, forwardingRegistered_, true);
}

void Logger::disableForwarding() {
  switchSink(&forwardingSink_, forwardingRegistered_, false);
}

void Logger::enableStdout() {
  switchSink(&stdoutSink_, stdoutRegistered_, true);
}

void Logger::disableStdout() {
  switchSink(&stdoutSink_, stdoutRegistered_, false);
}

void Logger::setReceiver(std::shared_ptr<LogReceiver> receiver) {
  std::shared_ptr<LogReceiver> previous;
  {
    std::lock_guard lock(receiverMutex_);
    previous = std::exchange(receiver_, std::move(receiver));
  }
}

std::shared_ptr<LogReceiver> Logger::receiver() const {
  std::lock_guard lock(receiverMutex_);
  return receiver_;
}

void SetMinLogLevel(int level) {
  absl::SetMinLogLevel(static_cast<absl::LogSeverityAtLeast>(level));
}
int MinLogLevel() {
  return static_cast<int>(absl::MinLogLevel());
}
int SetGlobalVLogLevel(int level) {
  return absl::SetGlobalVLogLevel(level);
}
int SetVLogLevel(std::string_view modulePattern, int level) {
  return absl::SetVLogLevel(modulePattern, level);
}
void SetLogBacktraceAt(std::string_view file, int line) {
  absl::SetLogBacktraceLocation(file, line);
}
void ClearLogBacktraceAt() {
  absl::ClearLogBacktraceLocation();
}

}  // namespace logging
