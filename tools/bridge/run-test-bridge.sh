#!/usr/bin/env bash
# Starts the built TovraBridge in the foreground with a generated test key, in a staged install
# folder under the build directory (Ctrl-C stops it):
#   <build>/bridge-run/app/Tovra, Tovra.version        stand-in for the desktop program
#   <build>/bridge-run/app/bridge/TovraBridge           copy of the built program
#   <build>/bridge-run/app/bridge/tls/cert.pem          test certificate for 127.0.0.1
#   <build>/bridge-run/app/bridge/bridge_config.json    test key and a local test origin
#   <build>/bridge-run/localdata/Tovra/bridge.log       its log (TOVRA_LOCAL_APPDATA)
# The test key and certificate are made once, in <build>/bridge-run/key, and made anew once the
# certificate has expired. The settings allow the web origin https://web.tovra.test (host
# web.tovra.test) to open documents. Extra arguments go to TovraBridge (for example --port 51555).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-test-bridge.sh <build dir> [args]}" && pwd)
shift
exe="$build/bridge_service/TovraBridge"
[ -x "$exe" ] || { echo "TovraBridge is not built: $exe" >&2; exit 1; }

stage="$build/bridge-run"
app="$stage/app"
mkdir -p "$app/bridge/tls" "$stage/localdata"
# A fresh key and certificate when there is none yet or the certificate has expired (or will within
# a day): it is only valid for 30 days.
if [ ! -f "$stage/key/key.b64" ] || ! openssl x509 -checkend 86400 -noout -in "$stage/key/cert.pem" >/dev/null 2>&1; then
  bash "$here/make-test-key.sh" "$stage/key"
fi
cp "$stage/key/cert.pem" "$app/bridge/tls/cert.pem"
cp "$exe" "$app/bridge/TovraBridge"
# The bridge ends at once when no desktop program of a usable version lies in the folder above it.
if [ -x "$build/frontend/desktop/Tovra" ]; then cp "$build/frontend/desktop/Tovra" "$app/Tovra"; else : > "$app/Tovra"; fi
printf 'ProductVersion=2.32.10\n' > "$app/Tovra.version"
umask 077
cat > "$app/bridge/bridge_config.json" <<JSON
{
  "cert_path": "tls/cert.pem",
  "key_base64": "$(cat "$stage/key/key.b64")",
  "allowed_origins": {
    "test": {"origin": "https://web.tovra.test", "host": "web.tovra.test"}
  }
}
JSON
echo "TovraBridge: log in $stage/localdata/Tovra/bridge.log; stop with Ctrl-C or GET /shutdown" >&2
TOVRA_LOCAL_APPDATA="$stage/localdata" exec "$app/bridge/TovraBridge" "$@"
