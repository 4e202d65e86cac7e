#!/usr/bin/env bash
# GET /health over loopback HTTPS, TovraBridge beside Debian's nginx-light in one run.
#
# Both serve the same certificate and key (the test identity of tools/bridge/run-test-bridge.sh),
# close every connection after one answer (nginx: keepalive_timeout 0, the bridge always does) and
# return the same body; nginx runs one worker process. nginx is measured twice: with the bridge's
# protocol versions (TLS 1.2 and 1.3, so wrk speaks TLS 1.3 to both), and with nginx 1.22's own
# default, which stops at TLS 1.2 (a resumed TLS 1.2 handshake needs no key exchange at all, so
# that column compares unlike work). wrk runs -t2 -c8 and -t4 -c64 for the given seconds on each;
# the first table gives requests per second and the ratios bridge / nginx (above 1: the bridge is
# faster), the second the CPU time each server spent per request (the bridge spreads it over its
# event loops, nginx has one worker). wrk itself needs more CPU per connection with TLS 1.3, which
# bounds what -t2 can ask of any server speaking it.
#   bridge_service/bench/wrk_health.sh <build dir> [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: wrk_health.sh <build dir> [seconds]}" && pwd)
seconds=${2:-5}
command -v wrk >/dev/null || { echo "wrk is not installed (tools/install-deps.sh)" >&2; exit 1; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_bin" ] || { echo "nginx is not installed (nginx-light, tools/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/tovra-bridge-bench.XXXXXX)
bridge=""
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [ -n "$bridge" ] && kill "$bridge" 2>/dev/null && wait "$bridge" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The bridge, in the staged test install.
stage="$build/bridge-run"
log="$stage/localdata/Tovra/bridge.log"
rm -f "$log"
"$root/tools/bridge/run-test-bridge.sh" "$build" 2>/dev/null &
bridge=$!
for _ in $(seq 100); do
  grep -q "Running on port" "$log" 2>/dev/null && break
  sleep 0.1
done
bridge_port=$(grep -o 'Running on port [0-9]*' "$log" | tail -1 | awk '{print $4}')
[ -n "$bridge_port" ] || { echo "TovraBridge did not start; see $log" >&2; exit 1; }
cert="$stage/key/cert.pem"
key="$stage/key/key.pem"

# nginx on the first two free ports from 18443 on.
free_port() {
  local p=$1
  while ss -Hltn "sport = :$p" | grep -q .; do p=$((p + 1)); done
  echo "$p"
}
nginx_port=$(free_port 18443)
nginx12_port=$(free_port $((nginx_port + 1)))
body=$(curl -sS --cacert "$cert" "https://127.0.0.1:$bridge_port/health")
mkdir -p "$work/logs"
cat > "$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  keepalive_timeout 0;
  ssl_certificate $cert;
  ssl_certificate_key $key;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_protocols TLSv1.2 TLSv1.3;
    include $work/health.conf;
  }
  server {
    listen 127.0.0.1:$nginx12_port ssl;
    include $work/health.conf;
  }
}
CONF
cat > "$work/health.conf" <<CONF
location = /health {
  default_type application/json;
  add_header Access-Control-Allow-Origin "*";
  add_header Cache-Control "no-cache, no-store, must-revalidate";
  return 200 '$body';
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" -e "$work/logs/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sS --cacert "$cert" "https://127.0.0.1:$nginx_port/health" >/dev/null 2>&1 && break
  sleep 0.1
done
for p in "$nginx_port" "$nginx12_port"; do
  [ "$(curl -sS --cacert "$cert" "https://127.0.0.1:$p/health")" = "$body" ] ||
    { echo "nginx did not answer the same body:" >&2; cat "$work/logs/error.log" >&2; exit 1; }
done

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # user + system clock ticks of a process
nginx_worker=$(pgrep -P "$nginx_pid" | head -1)
[ -n "$nginx_worker" ] || { echo "nginx started no worker process" >&2; exit 1; }
hz=$(getconf CLK_TCK)

# threads connections port pid -> "requests/s server-CPU-microseconds-per-request" (errors to stderr)
rate() {
  local out before after
  before=$(cpu_ticks "$4")
  out=$(wrk -t"$1" -c"$2" -d"${seconds}s" "https://127.0.0.1:$3/health")
  after=$(cpu_ticks "$4")
  echo "$out" | grep -E "Socket errors|Non-2xx" >&2 || true
  echo "$out" | awk -v t=$((after - before)) -v hz="$hz" '
    /requests in/ {n = $1} /Requests\/sec/ {r = $2}
    END {printf "%s %.0f\n", r, (n > 0) ? t * 1e6 / hz / n : 0}'
}

ratio() { awk -v b="$1" -v n="$2" 'BEGIN {printf "%.2f", (n > 0) ? b / n : 0}'; }
printf '%-10s %12s %12s %7s %16s %7s\n' "wrk" "TovraBridge" "nginx-light" "ratio" "nginx TLS<=1.2" "ratio"
cpu_lines=()
for setting in "2 8" "4 64"; do
  set -- $setting
  read -r b bc < <(rate "$1" "$2" "$bridge_port" "$bridge")
  read -r n nc < <(rate "$1" "$2" "$nginx_port" "$nginx_worker")
  read -r n12 n12c < <(rate "$1" "$2" "$nginx12_port" "$nginx_worker")
  printf '%-10s %12s %12s %7s %16s %7s\n' "-t$1 -c$2" "$b" "$n" "$(ratio "$b" "$n")" "$n12" "$(ratio "$b" "$n12")"
  cpu_lines+=("$(printf '%-10s %12s %12s %7s %16s' "-t$1 -c$2" "$bc" "$nc" "" "$n12c")")
done
echo "(requests per second; ratio above 1: the bridge is faster)"
echo
echo "server CPU time per request, microseconds (all of the bridge's threads; nginx's one worker):"
printf '%s\n' "${cpu_lines[@]}"

curl -sS --cacert "$cert" "https://127.0.0.1:$bridge_port/shutdown" >/dev/null || true
wait "$bridge" || true
bridge=""
