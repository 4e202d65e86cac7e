#pragma once

// Logging macros in the manner of abseil:
//   LOG(INFO) << "text";   LOG(WARNING), LOG(ERROR), LOG(FATAL) (ends the program),
//   LOG(QFATAL) (ends it without a stack trace), LOG(DFATAL) (FATAL in debug builds, else ERROR),
//   LOG_IF(severity, cond), PLOG(severity) (appends errno's text), VLOG(n), VLOG_IS_ON(n),
//   LOG_EVERY_N(severity, n), LOG_FIRST_N(severity, n), DLOG(severity).
// A statement may be redirected to another source location with .AtLocation(file, line).

#include "absl/base/optimization.h"
#include "absl/log/internal/log_message.h"

#define ABSL_LOG_INTERNAL_MSG_INFO \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kInfo)
#define ABSL_LOG_INTERNAL_MSG_WARNING \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kWarning)
#define ABSL_LOG_INTERNAL_MSG_ERROR \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::LogSeverity::kError)
#define ABSL_LOG_INTERNAL_MSG_FATAL ::absl::log_internal::LogMessageFatal(__FILE__, __LINE__)
#define ABSL_LOG_INTERNAL_MSG_QFATAL ::absl::log_internal::LogMessageQuietlyFatal(__FILE__, __LINE__)
#ifdef NDEBUG
#define ABSL_LOG_INTERNAL_MSG_DFATAL ABSL_LOG_INTERNAL_MSG_ERROR
#else
#define ABSL_LOG_INTERNAL_MSG_DFATAL ABSL_LOG_INTERNAL_MSG_FATAL
#endif
#define ABSL_LOG_INTERNAL_MSG_LEVEL(severity) \
  ::absl::log_internal::LogMessage(__FILE__, __LINE__, ::absl::NormalizeLogSeverity(severity))

// `switch (0) case 0: default:` makes the macros safe inside an unbraced if/else.
#define ABSL_LOG_INTERNAL_CONDITION(condition) \
  switch (0)                                   \
  case 0:                                      \
  default:                                     \
    !(condition) ? (void)0 : ::absl::log_internal::Voidify()&&

#define LOG(severity) ABSL_LOG_INTERNAL_MSG_##severity.self()
#define LOG_IF(severity, condition) ABSL_LOG_INTERNAL_CONDITION(condition) LOG(severity)
#define PLOG(severity) ABSL_LOG_INTERNAL_MSG_##severity.WithPerror()
#define PLOG_IF(severity, condition) ABSL_LOG_INTERNAL_CONDITION(condition) PLOG(severity)

#define VLOG_IS_ON(verbose_level)                                           \
  ([]() -> ::absl::log_internal::VLogSite& {                                \
    static ::absl::log_internal::VLogSite absl_log_internal_site(__FILE__); \
    return absl_log_internal_site;                                          \
  }()                                                                       \
               .IsEnabled(verbose_level))
#define VLOG(verbose_level)                              \
  ABSL_LOG_INTERNAL_CONDITION(VLOG_IS_ON(verbose_level)) \
  ABSL_LOG_INTERNAL_MSG_INFO.WithVerbosity(verbose_level)

#define ABSL_LOG_INTERNAL_OCCURRENCE_COUNTER                                   \
  ([]() -> ::absl::log_internal::LogOccurrences& {                             \
    static ::absl::log_internal::LogOccurrences absl_log_internal_occurrences; \
    return absl_log_internal_occurrences;                                      \
  }())
#define LOG_EVERY_N(severity, n) \
  LOG_IF(severity, ABSL_LOG_INTERNAL_OCCURRENCE_COUNTER.next() % static_cast<unsigned>(n) == 0)
#define LOG_FIRST_N(severity, n) \
  LOG_IF(severity, ABSL_LOG_INTERNAL_OCCURRENCE_COUNTER.next() < static_cast<unsigned>(n))

#ifdef NDEBUG
#define DLOG(severity) \
  switch (0)           \
  case 0:              \
  default:             \
    true ? (void)0 : ::absl::log_internal::Voidify() && LOG(severity)
#define DLOG_IF(severity, condition) DLOG(severity)
#else
#define DLOG(severity) LOG(severity)
#define DLOG_IF(severity, condition) LOG_IF(severity, condition)
#endif

// The ABSL_-prefixed spellings of the same macros.
#define ABSL_LOG(severity) LOG(severity)
#define ABSL_LOG_IF(severity, condition) LOG_IF(severity, condition)
#define ABSL_PLOG(severity) PLOG(severity)
#define ABSL_PLOG_IF(severity, condition) PLOG_IF(severity, condition)
#define ABSL_VLOG(verbose_level) VLOG(verbose_level)
#define ABSL_VLOG_IS_ON(verbose_level) VLOG_IS_ON(verbose_level)
#define ABSL_LOG_EVERY_N(severity, n) LOG_EVERY_N(severity, n)
#define ABSL_LOG_FIRST_N(severity, n) LOG_FIRST_N(severity, n)
#define ABSL_DLOG(severity) DLOG(severity)
#define ABSL_DLOG_IF(severity, condition) DLOG_IF(severity, condition)
