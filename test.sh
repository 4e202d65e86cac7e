#!/usr/bin/env bash
# Builds if needed (through build.sh) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build}
./build.sh
ctest --test-dir "$BUILD_DIR" -j"$(nproc)" --output-on-failure --timeout 600
