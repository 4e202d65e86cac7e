#!/usr/bin/env bash
# Runs the Version decode/encode benchmark through the entity pools and the same work in
# kiwi-schema, then prints the ratios.
#   common/editor/entity/bench/run_version_pools_bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target entity_bench >/dev/null
schema="$root/common/editor/schema"
files=("$schema/document.kiwi")
[ -f "$schema/bridge.kiwi" ] && files+=("$schema/bridge.kiwi")
ours="$("$build/common/editor/entity/entity_bench" --benchmark_filter='BM_VersionPools_' --benchmark_min_time=1 \
  --benchmark_format=json)"
peer="$(node "$schema/bench/version_bench.js" "$root/tools/node/node_modules" "${files[@]}")"
echo "$peer"
python3 - "$ours" "$peer" <<'PY'
import json, re, sys
ours = json.loads(sys.argv[1])["benchmarks"]
peer = {m.group(1): float(m.group(2)) for m in re.finditer(r"kiwi-schema (\w+): [\d.]+ ms, ([\d.]+) MB/s", sys.argv[2])}
for b in ours:
    mbs = b["bytes_per_second"] / 1e6
    kind = "encode" if "Encode" in b["name"] else "decode"
    print("%-28s %8.1f ms %8.1f MB/s  %5.1fx kiwi-schema  %.1f allocations/node change  pools %.1f MB"
          % (b["name"], b["real_time"], mbs, mbs / peer[kind], b["allocs_per_change"], b.get("pool_bytes", 0) / 1e6))
PY
