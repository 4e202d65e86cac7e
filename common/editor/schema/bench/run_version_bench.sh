#!/usr/bin/env bash
# Runs the Version encode/decode benchmark of the C++ codec and the same work in kiwi-schema.
#   common/editor/schema/bench/run_version_bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target schema_bench >/dev/null
schema="$root/common/editor/schema"
files=("$schema/document.kiwi")
[ -f "$schema/bridge.kiwi" ] && files+=("$schema/bridge.kiwi")
"$build/common/editor/schema/schema_bench" --benchmark_filter='BM_Version_' --benchmark_min_time=1
node "$schema/bench/version_bench.js" "$root/tools/node/node_modules" "${files[@]}"
