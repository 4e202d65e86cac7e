#pragma once

// CHECK(cond) << "context";  CHECK_EQ/NE/LT/LE/GT/GE(a, b) evaluate each side once and print
// both values on failure; QCHECK* end the program without a stack trace; DCHECK* are checked in
// debug builds only (the operands are still compiled, never evaluated).

#include "absl/base/optimization.h"
#include "absl/log/internal/log_message.h"
#include "absl/log/log.h"

#define ABSL_LOG_INTERNAL_CHECK_IMPL(condition, text, fatal_type) \
  switch (0)                                                      \
  case 0:                                                         \
  default:                                                        \
    ABSL_PREDICT_TRUE(condition)                                  \
  ? (void)0                                                       \
  : ::absl::log_internal::Voidify() &&                            \
          ::absl::log_internal::fatal_type(__FILE__, __LINE__, "Check failed: " text).self()

#define CHECK(condition) ABSL_LOG_INTERNAL_CHECK_IMPL((condition), #condition " ", LogMessageFatal)
#define QCHECK(condition) ABSL_LOG_INTERNAL_CHECK_IMPL((condition), #condition " ", LogMessageQuietlyFatal)

#define ABSL_LOG_INTERNAL_CHECK_OP(name, op, val1, val2, fatal_type)                                        \
  while (const char* absl_log_internal_check_op_result =                                                    \
             ::absl::log_internal::name##Impl((val1), (val2), #val1 " " #op " " #val2))                     \
  ::absl::log_internal::fatal_type(__FILE__, __LINE__,                                                      \
                                   std::string("Check failed: ") + absl_log_internal_check_op_result + " ") \
      .self()

#define CHECK_EQ(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_EQ, ==, val1, val2, LogMessageFatal)
#define CHECK_NE(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_NE, !=, val1, val2, LogMessageFatal)
#define CHECK_LE(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_LE, <=, val1, val2, LogMessageFatal)
#define CHECK_LT(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_LT, <, val1, val2, LogMessageFatal)
#define CHECK_GE(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_GE, >=, val1, val2, LogMessageFatal)
#define CHECK_GT(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_GT, >, val1, val2, LogMessageFatal)
#define QCHECK_EQ(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_EQ, ==, val1, val2, LogMessageQuietlyFatal)
#define QCHECK_NE(val1, val2) ABSL_LOG_INTERNAL_CHECK_OP(Check_NE, !=, val1, val2, LogMessageQuietlyFatal)

// C strings compared by content; null equals null only.
#define CHECK_STREQ(s1, s2)                                                                        \
  ABSL_LOG_INTERNAL_CHECK_IMPL(::absl::log_internal::StringsEqual((s1), (s2)), #s1 " == " #s2 " ", \
                               LogMessageFatal)                                                    \
      << "(" << ::absl::log_internal::PrintableCString(s1) << " vs. "                              \
      << ::absl::log_internal::PrintableCString(s2) << ") "
#define CHECK_STRNE(s1, s2)                                                                         \
  ABSL_LOG_INTERNAL_CHECK_IMPL(!::absl::log_internal::StringsEqual((s1), (s2)), #s1 " != " #s2 " ", \
                               LogMessageFatal)                                                     \
      << "(" << ::absl::log_internal::PrintableCString(s1) << " vs. "                               \
      << ::absl::log_internal::PrintableCString(s2) << ") "

#ifdef NDEBUG
#define ABSL_LOG_INTERNAL_DCHECK_NOP(...) \
  while (false && ((void)(__VA_ARGS__), true)) LOG(INFO)
#define DCHECK(condition) ABSL_LOG_INTERNAL_DCHECK_NOP(condition)
#define DCHECK_EQ(val1, val2) ABSL_LOG_INTERNAL_DCHECK_NOP((val1) == (val2))
#define DCHECK_NE(val1, val2) ABSL_LOG_INTERNAL_DCHECK_NOP((val1) != (val2))
#define DCHECK_LE(val1, val2) ABSL_LOG_INTERNAL_DCHECK_NOP((val1) <= (val2))
#define DCHECK_LT(val1, val2) ABSL_LOG_INTERNAL_DCHECK_NOP((val1) < (val2))
#define DCHECK_GE(val1, val2) ABSL_LOG_INTERNAL_DCHECK_NOP((val1) >= (val2))
#define DCHECK_GT(val1, val2) ABSL_LOG_INTERNAL_DCHECK_NOP((val1) > (val2))
#else
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(val1, val2) CHECK_EQ(val1, val2)
#define DCHECK_NE(val1, val2) CHECK_NE(val1, val2)
#define DCHECK_LE(val1, val2) CHECK_LE(val1, val2)
#define DCHECK_LT(val1, val2) CHECK_LT(val1, val2)
#define DCHECK_GE(val1, val2) CHECK_GE(val1, val2)
#define DCHECK_GT(val1, val2) CHECK_GT(val1, val2)
#endif

// The ABSL_-prefixed spellings of the same macros.
#define ABSL_CHECK(condition) CHECK(condition)
#define ABSL_QCHECK(condition) QCHECK(condition)
#define ABSL_CHECK_EQ(val1, val2) CHECK_EQ(val1, val2)
#define ABSL_CHECK_NE(val1, val2) CHECK_NE(val1, val2)
#define ABSL_CHECK_LE(val1, val2) CHECK_LE(val1, val2)
#define ABSL_CHECK_LT(val1, val2) CHECK_LT(val1, val2)
#define ABSL_CHECK_GE(val1, val2) CHECK_GE(val1, val2)
#define ABSL_CHECK_GT(val1, val2) CHECK_GT(val1, val2)
#define ABSL_CHECK_STREQ(s1, s2) CHECK_STREQ(s1, s2)
#define ABSL_CHECK_STRNE(s1, s2) CHECK_STRNE(s1, s2)
#define ABSL_DCHECK(condition) DCHECK(condition)
#define ABSL_DCHECK_EQ(val1, val2) DCHECK_EQ(val1, val2)
#define ABSL_DCHECK_NE(val1, val2) DCHECK_NE(val1, val2)
#define ABSL_DCHECK_LE(val1, val2) DCHECK_LE(val1, val2)
#define ABSL_DCHECK_LT(val1, val2) DCHECK_LT(val1, val2)
#define ABSL_DCHECK_GE(val1, val2) DCHECK_GE(val1, val2)
#define ABSL_DCHECK_GT(val1, val2) DCHECK_GT(val1, val2)
