#!/usr/bin/env bash
# Run by build.sh after the build: says how to start TovraBridge and how to reach it. Prints only;
# never starts anything and always succeeds.
build=${1:-build}
exe="$build/bridge_service/TovraBridge"
if [ ! -x "$exe" ]; then
  echo "TovraBridge was not built ($exe missing)."
  exit 0
fi
cat <<TEXT

TovraBridge is built: $exe
Start it with a generated test key and certificate (foreground, Ctrl-C stops it):
  tools/bridge/run-test-bridge.sh $build
Then, in another shell:
  curl --cacert $build/bridge-run/app/bridge/tls/cert.pem https://127.0.0.1:51551/health
TEXT
exit 0
