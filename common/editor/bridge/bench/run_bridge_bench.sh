#!/usr/bin/env bash
# Runs the bridge benchmarks and kiwi-schema's half of the page's call in one go and prints the
# ratios against each peer.
#   common/editor/bridge/bench/run_bridge_bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target bridge_bench >/dev/null
schema="$root/common/editor/schema"
out="$(mktemp)"
"$build/common/editor/bridge/bridge_bench" --benchmark_min_time=0.5 --benchmark_format=json >"$out"
node_line="$(node "$root/common/editor/bridge/bench/bridge_bench.js" "$root/tools/node/node_modules" \
  "$schema/document.kiwi" "$schema/bridge.kiwi")"
python3 - "$out" "$node_line" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
page = json.loads(sys.argv[2])["ns_per_call"]
def ns(name):
    b = runs[name]
    scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    return b["real_time"] * scale
rt, floor = ns("BM_Dispatch_RoundTrip"), ns("BM_Dispatch_Floor")
print(f"dispatch round trip {rt:.0f} ns, floor {floor:.0f} ns: ratio {rt / floor:.2f}")
print(f"kiwi-schema page half {page:.0f} ns: engine round trip / page half {rt / page:.2f}")
for t in (1, 8):
    a = ns(f"BM_BufferTable_AllocGetFree/real_time/threads:{t}")
    m = ns(f"BM_Malloc_Free/real_time/threads:{t}")
    print(f"buffer table alloc/get/free {t} thread(s) {a:.0f} ns vs malloc/free {m:.0f} ns: ratio {a / m:.2f}")
e = runs["BM_EditorEvent_Emit"]
print(f"editor events per second: {e['items_per_second']:.0f}")
PY
rm -f "$out"
