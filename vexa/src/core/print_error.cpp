#include "vexa/src/core/print_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vexa {

void PrintError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void FatalError(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: fatal error: \"%s\"\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vexa
