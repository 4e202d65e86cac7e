#pragma once
// CEF's logging: LOG(severity) << ... writes one line with the process and thread ids, the time,
// the severity and the source file and line. Lines below the minimum severity are dropped. Until
// a log file is set (CefInitialize does it from the settings) lines go to standard error.
// LOG(FATAL) ends the process after writing its line. Like CEF's, this LOG cannot share a source
// file with abseil's.

#include <cstdlib>
#include <sstream>
#include <string>

enum cef_log_severity_t {
  LOGSEVERITY_DEFAULT = 0,
  LOGSEVERITY_VERBOSE = 1,
  LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO = 2,
  LOGSEVERITY_WARNING = 3,
  LOGSEVERITY_ERROR = 4,
  LOGSEVERITY_FATAL = 5,
  LOGSEVERITY_DISABLE = 99,
};

namespace cef {

// Sends later lines to `path` (appending; an empty path means standard error) and drops lines
// below `minSeverity` (LOGSEVERITY_DEFAULT counts as LOGSEVERITY_INFO). False when the file
// cannot be opened; lines then go to standard error.
bool setLogDestination(const std::string& path, cef_log_severity_t minSeverity);
// Back to standard error and LOGSEVERITY_INFO.
void resetLogDestination();
bool shouldLog(cef_log_severity_t severity);
void writeLogLine(cef_log_severity_t severity, const char* file, int line, const std::string& text);

class LogMessage {
 public:
  LogMessage(cef_log_severity_t severity, const char* file, int line)
      : severity_(severity), file_(file), line_(line) {}
  ~LogMessage() {
    writeLogLine(severity_, file_, line_, stream_.str());
    if (severity_ == LOGSEVERITY_FATAL) std::abort();
  }
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  std::ostream& stream() { return stream_; }

 private:
  cef_log_severity_t severity_;
  const char* file_;
  int line_;
  std::ostringstream stream_;
};

// Swallows the stream expression when the line is not logged.
struct LogVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace cef

#define CEF_LOG_SEVERITY_VERBOSE LOGSEVERITY_VERBOSE
#define CEF_LOG_SEVERITY_INFO LOGSEVERITY_INFO
#define CEF_LOG_SEVERITY_WARNING LOGSEVERITY_WARNING
#define CEF_LOG_SEVERITY_ERROR LOGSEVERITY_ERROR
#define CEF_LOG_SEVERITY_FATAL LOGSEVERITY_FATAL

#define LOG(severity)                            \
  !::cef::shouldLog(CEF_LOG_SEVERITY_##severity) \
      ? (void)0                                  \
      : ::cef::LogVoidify() & ::cef::LogMessage(CEF_LOG_SEVERITY_##severity, __FILE__, __LINE__).stream()
