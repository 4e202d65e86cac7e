#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format. Run from anywhere; formats nothing.
# To fix: git ls-files '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-format: not a git checkout; nothing to check"
  exit 0
fi
git ls-files -z '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' | xargs -0 -r clang-format --dry-run -Werror
echo "check-format: every tracked C++ file matches .clang-format"
