#!/usr/bin/env bash
# Load on GET /health over loopback with wrk: starts the built TovraBridge with a test key
# (tools/bridge/run-test-bridge.sh), runs wrk for a few seconds, prints requests per second and
# latency percentiles, then stops the bridge through /shutdown.
#   bridge_service/bench/wrk_health.sh <build dir> [seconds] [connections]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: wrk_health.sh <build dir> [seconds] [connections]}" && pwd)
seconds=${2:-5}
connections=${3:-8}
port=51551
"$root/tools/bridge/run-test-bridge.sh" "$build" --port "$port" 2>/dev/null &
bridge=$!
trap 'kill "$bridge" 2>/dev/null || true; wait "$bridge" 2>/dev/null || true' EXIT
log="$build/bridge-run/localdata/Tovra/bridge.log"
for _ in $(seq 100); do
  grep -q "Running on port" "$log" 2>/dev/null && break
  sleep 0.1
done
port=$(grep -o 'Running on port [0-9]*' "$log" | tail -1 | awk '{print $4}')
cert="$build/bridge-run/app/bridge/tls/cert.pem"
curl -sS --cacert "$cert" "https://127.0.0.1:$port/health" >/dev/null
wrk -t2 -c"$connections" -d"${seconds}s" --latency "https://127.0.0.1:$port/health"
curl -sS --cacert "$cert" "https://127.0.0.1:$port/shutdown" >/dev/null || true
wait "$bridge" || true
trap - EXIT
