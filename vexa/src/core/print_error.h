#pragma once

namespace vexa {

// printf-style message plus a newline on standard error.
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "<file>:<line>: fatal error: "<condition>"" on standard error and aborts.
[[noreturn]] void FatalError(const char* file, int line, const char* condition);

}  // namespace vexa

// Invariant checks that stay on in release builds.
#define VEXA_CHECK(condition)                             \
  do {                                                    \
    if (!(condition)) {                                   \
      ::vexa::FatalError(__FILE__, __LINE__, #condition); \
    }                                                     \
  } while (false)
