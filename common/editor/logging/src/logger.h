#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/log/log_sink.h"

namespace logging {

// Field keys of a forwarded entry: 1 source base name, 2 source line in decimal,
// 3 local time "%m-%d %H:%M:%S.%E3f".
using LogFields = std::vector<std::pair<int, std::string>>;

// Where the forwarding sink delivers entries (installed by the bridge). Called on whatever thread
// logged, so implementations must be thread-safe.
class LogReceiver {
 public:
  virtual ~LogReceiver() = default;
  // severity: 0 INFO, 1 WARNING, 2 ERROR, 3 FATAL; text has no prefix and no newline.
  virtual void receive(int severity, const std::string_view* text, const LogFields* fields) = 0;
  virtual void flush() = 0;
};

// The engine's logger: owns the forwarding and stdout sinks and registers them with the logging
// library on request. Enable/disable are meant for the engine's main thread. Registered sinks are
// unregistered by the destructor.
class Logger {
 public:
  class ForwardingSink : public absl::LogSink {
   public:
    explicit ForwardingSink(Logger* owner) : owner_(owner) {}
    void Send(const absl::LogEntry& entry) override;
    void Flush() override;

   private:
    Logger* owner_;
  };

  // Prints entries below the stderr threshold (the others already reach standard error) as
  // their bare text on standard output.
  class StdoutLogSink : public absl::LogSink {
   public:
    void Send(const absl::LogEntry& entry) override;
    void Flush() override;
  };

  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // One-time logging set-up of the process (later calls, on any logger, do nothing): local time
  // zone, verbose level 0, stderr threshold ERROR, and this logger's stdout sink when
  // LOGGING_ENABLE_STDOUT is exactly "1".
  void init();

  void enableForwarding();
  void disableForwarding();
  void enableStdout();
  void disableStdout();
  bool isForwardingEnabled() const { return forwardingRegistered_; }
  bool isStdoutEnabled() const { return stdoutRegistered_; }

  // Entries are dropped while no receiver is set.
  void setReceiver(std::shared_ptr<LogReceiver> receiver);
  std::shared_ptr<LogReceiver> receiver() const;

 private:
  ForwardingSink forwardingSink_;
  StdoutLogSink stdoutSink_;
  mutable std::mutex receiverMutex_;  // the receiver is read on every logging thread
  std::shared_ptr<LogReceiver> receiver_;
  bool forwardingRegistered_ = false;
  bool stdoutRegistered_ = false;
};

// Thin level controls over the logging library (severity numbers as above).
void SetMinLogLevel(int level);
int MinLogLevel();
int SetGlobalVLogLevel(int level);
int SetVLogLevel(std::string_view modulePattern, int level);
void SetLogBacktraceAt(std::string_view file, int line);
void ClearLogBacktraceAt();

}  // namespace logging
