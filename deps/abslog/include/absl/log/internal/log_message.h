#pragma once

#include <atomic>
#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "absl/base/config.h"
#include "absl/base/log_severity.h"
#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"

namespace absl {
ABSL_NAMESPACE_BEGIN
namespace log_internal {

// One log statement under construction; the destructor hands the finished entry to the sinks
// and to standard error. Lives for exactly one full expression on the logging thread.
class LogMessage {
 public:
  LogMessage(const char* file, int line, absl::LogSeverity severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  LogMessage& AtLocation(std::string_view file, int line);
  LogMessage& NoPrefix();
  LogMessage& WithVerbosity(int verbose_level);
  LogMessage& WithPerror();
  LogMessage& ToSinkAlso(absl::LogSink* sink);
  LogMessage& ToSinkOnly(absl::LogSink* sink);

  // Returns *this so that `LOG(...).AtLocation(...) << x` and `<< x` chains share one type.
  LogMessage& self() { return *this; }
  std::ostream& stream() { return stream_; }

  template <typename T>
  LogMessage& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }
  LogMessage& operator<<(std::ostream& (*manip)(std::ostream&)) {
    manip(stream_);
    return *this;
  }
  LogMessage& operator<<(std::ios_base& (*manip)(std::ios_base&)) {
    manip(stream_);
    return *this;
  }

 protected:
  // Dispatches the entry; for FATAL also flushes the sinks, prints the stack and aborts.
  void Flush();
  // Ends the program without a stack trace (QFATAL).
  [[noreturn]] void FailQuietly();

  bool flushed_ = false;
  // QFATAL: the entry is FATAL but the program ends with exit status 1 and no stack trace.
  bool quiet_ = false;

 private:
  std::string file_;
  int line_;
  absl::LogSeverity severity_;
  int verbosity_ = LogEntry::kNoVerbosityLevel;
  bool prefix_;
  int savedErrno_;
  bool perror_ = false;
  absl::LogSink* extraSink_ = nullptr;
  bool extraSinkOnly_ = false;
  std::ostringstream stream_;
};

class LogMessageFatal final : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  LogMessageFatal(const char* file, int line, std::string_view failure_msg);
  [[noreturn]] ~LogMessageFatal();
};

class LogMessageQuietlyFatal final : public LogMessage {
 public:
  LogMessageQuietlyFatal(const char* file, int line);
  LogMessageQuietlyFatal(const char* file, int line, std::string_view failure_msg);
  [[noreturn]] ~LogMessageQuietlyFatal();
};

// Turns the streamed message into a void expression so that it fits the `cond ? (void)0 : ...`
// form of the conditional macros.
struct Voidify {
  template <typename T>
  void operator&&(const T&) const&& {}
};

// Per-statement cache of the verbose level that applies to a source file; refreshed when the
// vlog configuration changes.
class VLogSite {
 public:
  explicit constexpr VLogSite(const char* file) : file_(file) {}
  bool IsEnabled(int level) {
    int cached = level_.load(std::memory_order_relaxed);
    if (generation_.load(std::memory_order_acquire) != CurrentGeneration()) {
      cached = Refresh();
    }
    return level <= cached;
  }

 private:
  static unsigned CurrentGeneration();
  int Refresh();

  const char* file_;
  std::atomic<int> level_{0};
  std::atomic<unsigned> generation_{0};
};

// Counter for LOG_EVERY_N / LOG_FIRST_N; `next` returns the statement's occurrence number from 0.
struct LogOccurrences {
  std::atomic<unsigned> count{0};
  unsigned next() { return count.fetch_add(1, std::memory_order_relaxed); }
};

inline bool StringsEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::string_view(a) == std::string_view(b);
}
inline const char* PrintableCString(const char* s) {
  return s ? s : "(null)";
}

// Builds "Check failed: a == b (1 vs. 2)"; the string is leaked since the program is ending.
template <typename T1, typename T2>
const char* MakeCheckOpString(const T1& v1, const T2& v2, const char* exprtext) {
  std::ostringstream os;
  os << exprtext << " (";
  if constexpr (std::is_same_v<T1, std::nullptr_t>) {
    os << "(null)";
  } else {
    os << v1;
  }
  os << " vs. ";
  if constexpr (std::is_same_v<T2, std::nullptr_t>) {
    os << "(null)";
  } else {
    os << v2;
  }
  os << ")";
  return (new std::string(os.str()))->c_str();
}

#define ABSL_LOG_INTERNAL_CHECK_OP_IMPL(name, op)                                   \
  template <typename T1, typename T2>                                               \
  inline const char* name##Impl(const T1& v1, const T2& v2, const char* exprtext) { \
    if (v1 op v2) return nullptr;                                                   \
    return ::absl::log_internal::MakeCheckOpString(v1, v2, exprtext);               \
  }
ABSL_LOG_INTERNAL_CHECK_OP_IMPL(Check_EQ, ==)
ABSL_LOG_INTERNAL_CHECK_OP_IMPL(Check_NE, !=)
ABSL_LOG_INTERNAL_CHECK_OP_IMPL(Check_LE, <=)
ABSL_LOG_INTERNAL_CHECK_OP_IMPL(Check_LT, <)
ABSL_LOG_INTERNAL_CHECK_OP_IMPL(Check_GE, >=)
ABSL_LOG_INTERNAL_CHECK_OP_IMPL(Check_GT, >)
#undef ABSL_LOG_INTERNAL_CHECK_OP_IMPL

}  // namespace log_internal
ABSL_NAMESPACE_END
}  // namespace absl
