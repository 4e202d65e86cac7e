#!/usr/bin/env bash
# Fails when library code outside deps/colorprofile includes Little CMS: colour profiles and
# their transforms go through colorprofile. Tests and fixture generators may use it as an oracle.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-layering: not a git checkout; nothing to check"
  exit 0
fi
offenders=$(git grep -lE '#[[:space:]]*include[[:space:]]*[<"]lcms2(_plugin)?\.h[>"]' -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' |
  grep -vE '^deps/colorprofile/|/tests/|/bench/|/fuzz/' || true)
if [ -n "$offenders" ]; then
  echo "$offenders"
  echo "check-layering: the files above include Little CMS directly; use deps/colorprofile"
  exit 1
fi
echo "check-layering: Little CMS is reached through deps/colorprofile only"
