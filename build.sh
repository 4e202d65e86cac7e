#!/usr/bin/env bash
# Installs what is missing, configures and builds everything, then runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
# Let clones in other folders share compiler cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
[ -x tools/main-job.sh ] && bash tools/main-job.sh "$BUILD_DIR"
exit 0
