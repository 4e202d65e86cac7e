#!/usr/bin/env bash
# Fails when a tracked C or C++ file uses a name that only some C libraries provide: the POSIX
# math constants (M_PI and its family; use std::numbers or a local constexpr) or glibc's
# non-portable pthread kinds ending in _NP (use std::mutex or a plain pthread mutex).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-portability: not a git checkout; nothing to check"
  exit 0
fi
pattern='M_(E|LOG2E|LOG10E|LN2|LN10|PI|PI_2|PI_4|1_PI|2_PI|2_SQRTPI|SQRT2|SQRT1_2)|PTHREAD_[A-Z_]+_NP'
if git grep -nwE "$pattern" -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp'; then
  echo "check-portability: the lines above use names outside standard C++ (see this script's header)"
  exit 1
fi
echo "check-portability: no platform-only math constants or mutex kinds"
