#!/usr/bin/env bash
# Runs the fused decode benchmark and kiwi-schema decoding the same VERSION message in Node, in
# one run, then prints MB/s, the ratios to kiwi-schema, the memo hit rates and the peak resident
# growth.
#   common/editor/dataproc/bench/run_fused_decode_bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target dataproc_bench >/dev/null
message="$(mktemp /tmp/fused_decode_message.XXXXXX)"
trap 'rm -f "$message"' EXIT
ours="$(TOVRA_FUSED_BENCH_MESSAGE="$message" "$build/common/editor/dataproc/dataproc_bench" \
  --benchmark_filter='BM_FusedDecode_' --benchmark_format=json)"
peer="$(node - "$root/tools/node/node_modules" "$root/common/editor/schema/document.kiwi" "$message" <<'JS'
const fs = require('fs');
const path = require('path');
const kiwi = require(path.resolve(process.argv[2], 'kiwi-schema'));
const schema = kiwi.compileSchema(kiwi.parseSchema(fs.readFileSync(process.argv[3], 'utf8')));
const bytes = new Uint8Array(fs.readFileSync(process.argv[4]));
let best = Infinity;
for (let i = 0; i < 4; i++) {
  const start = process.hrtime.bigint();
  const message = schema.decodeMessage(bytes);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (!message.version || message.version.nodeChanges.length < 100000) throw new Error('short decode');
  if (i > 0) best = Math.min(best, ms);
}
console.log(`kiwi-schema decode: ${best.toFixed(1)} ms, ${(bytes.length / 1e6 / (best / 1000)).toFixed(1)} MB/s`);
JS
)"
echo "$peer"
python3 - "$ours" "$peer" <<'PY'
import json, re, sys
ours = json.loads(sys.argv[1])["benchmarks"]
peer = float(re.search(r"kiwi-schema decode: [\d.]+ ms, ([\d.]+) MB/s", sys.argv[2]).group(1))
for b in ours:
    if "best_MBps" in b:
        mbs = b["best_MBps"]
        print("%-34s %8.1f ms %8.1f MB/s  %5.2fx kiwi-schema" % (b["name"], b["best_ms"], mbs, mbs / peer))
    hits = {k[4:]: v for k, v in b.items() if k.startswith("hit_")}
    if hits:
        print("    memo hit rates: " + ", ".join("%s %.3f" % kv for kv in sorted(hits.items())))
    if "fused_peak_MiB" in b:
        print("%-34s fused %.1f MiB, legacy %.1f MiB (message %.1f MiB)"
              % (b["name"], b["fused_peak_MiB"], b["legacy_peak_MiB"], b["plain_MiB"]))
PY
