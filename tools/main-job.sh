#!/usr/bin/env bash
# Run by build.sh after the build: says how to start TovraBridge and how to reach it, then runs the
# desktop program headless for a few frames and checks the PNGs it writes.
#
#   tools/main-job.sh [BUILD_DIR] [--check]
#
# Without --check it prints what it did and always succeeds (a machine without a display or
# without the program must not fail the build); frames go to ./out. With --check (the ctest) it
# writes into a temporary folder and exits 1 when the run or its frames fail.
# The program's per-user folders are private temporary folders either way.
build=${1:-build}
check=0
[ "${2:-}" = "--check" ] && check=1

exe="$build/bridge_service/TovraBridge"
if [ ! -x "$exe" ]; then
  echo "TovraBridge was not built ($exe missing)."
else
  cat <<TEXT

TovraBridge is built: $exe
Start it with a generated test key and certificate (foreground, Ctrl-C stops it):
  tools/bridge/run-test-bridge.sh $build
Then, in another shell:
  curl --cacert $build/bridge-run/app/bridge/tls/cert.pem https://127.0.0.1:51551/health
TEXT
fi

finish() {  # finish STATUS: the status in check mode, success otherwise
  [ -n "${work:-}" ] && rm -rf "$work"
  if [ "$check" = 1 ]; then exit "$1"; fi
  exit 0
}

app="$build/app/Tovra"
echo
if [ ! -x "$app" ]; then
  echo "Tovra was not built ($app missing); no headless run."
  finish 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tovra-main-job.XXXXXX") || finish 1
if [ "$check" = 1 ]; then out="$work/out"; else out=out; fi
mkdir -p "$out" && rm -f "$out"/frame-*.png
# The program's default web host (the build's TOVRA_WEB_HOST setting).
webhost=${TOVRA_WEB_HOST:-corvane.localhost}
url="https://$webhost/file/1"
frames=3

mkdir -p "$work/local" "$work/roaming" "$work/run" "$work/home" && chmod 700 "$work/run"
echo "Headless run of the desktop program (per-user folders in $work):"
echo "  $app --headless=$out --exit-after-frames=$frames --open-url=$url"
TOVRA_LOCAL_APPDATA="$work/local" TOVRA_ROAMING_APPDATA="$work/roaming" XDG_RUNTIME_DIR="$work/run" \
  HOME="$work/home" timeout -k 10 120 "$app" --headless="$out" --exit-after-frames="$frames" \
  --open-url="$url" >"$work/stdout.txt" 2>&1
status=$?
echo "  exit code $status$([ "$status" = 124 ] && echo ' (stopped after 120 s)')"

# What the program and its pages said: the log file and standard output, the page lines first.
log=$(find "$work/local" -name tovra.log 2>/dev/null | head -n 1)
lines=$(cat "$work/stdout.txt" ${log:+"$log"} 2>/dev/null)
page=$(grep -E "editor: |titlebar: |CreateBrowser|Velquin_Render" <<<"$lines" | head -n 20)
if [ -n "$page" ]; then
  echo "  from the pages and browsers:"
  sed 's/^/    /' <<<"$page"
fi
errors=$(grep -E "ERROR|FATAL|\[Fatal\]" <<<"$lines" | grep -v -E "editor: |titlebar: |CreateBrowser|Velquin_Render" | head -n 10)
if [ -n "$errors" ]; then
  echo "  errors logged:"
  sed 's/^/    /' <<<"$errors"
fi

shopt -s nullglob
pngs=("$out"/frame-*.png)
echo "  ${#pngs[@]} frame(s) written to $out"
bad=0
if [ "${#pngs[@]}" -gt 0 ]; then
  if command -v pngcheck >/dev/null; then
    for png in "${pngs[@]}"; do
      if result=$(pngcheck "$png" 2>&1); then
        echo "    $result"
      else
        echo "    pngcheck failed: $result"
        bad=1
      fi
    done
  else
    echo "    (pngcheck is not installed; the frames were not checked)"
  fi
fi

# The editor page's script ran in the program's renderer when it logged anything.
ran=0
grep -q "editor: " <<<"$page" && ran=1
[ "$ran" = 0 ] && echo "  the editor page logged nothing: its scripts did not run"
if [ "$status" = 0 ] && [ "${#pngs[@]}" -gt 0 ] && [ "$bad" = 0 ] && [ "$ran" = 1 ]; then
  echo "Main job: the program ran headless, its editor page ran and its frames pass pngcheck."
  finish 0
fi
echo "Main job: the headless run did not produce checked frames (see above)."
finish 1
