#!/usr/bin/env bash
# Runs the shader benchmarks in one run: gradient fills beside cairo, fractal noise and the
# gradient SVG beside rsvg-convert and resvg, and the glass filter per frame (no peer).
#   vexa/bench/run_shader_bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target vexa_bench >/dev/null
cd "$root/vexa/tests"
exec "$build/vexa/vexa_bench" --benchmark_filter='BM_Shader_|BM_GlassFilterFrame' \
  --benchmark_counters_tabular=true
