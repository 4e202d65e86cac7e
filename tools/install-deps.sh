#!/usr/bin/env bash
# Installs every Debian package and npm tool the build and the tests use.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache mold lld clang libclang-rt-14-dev clang-format python3 pkg-config git

  # libraries
  libabsl-dev nlohmann-json3-dev zlib1g-dev libminizip-dev libzstd-dev libpng-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libwebp-dev libfreetype-dev libfontconfig-dev
  libharfbuzz-dev libicu-dev libexpat1-dev libhwy-dev libeigen3-dev libbrotli-dev libwoff-dev
  libssl-dev libconcurrentqueue-dev liblcms2-dev libgif-dev libtiff-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # independent checkers used by tests
  libcairo2-dev lib2geom-dev libboost-dev libpolyclipping-dev libgsl-dev libdouble-conversion-dev
  imagemagick pngcheck webp libjpeg-turbo-progs liblcms2-utils
  fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji python3-fonttools libharfbuzz-bin
  qpdf poppler-utils librsvg2-bin libxml2-utils curl openssl wrk procps
)

missing=()
# Node.js and npm come with the machine image; Debian's nodejs is only a fallback.
command -v node >/dev/null || PACKAGES+=(nodejs npm)
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm tools for cross-checks, pinned by the lockfile in tools/node.
if [ -f tools/node/package-lock.json ] && [ ! -d tools/node/node_modules ]; then
  (cd tools/node && npm ci --no-audit --no-fund --loglevel=error)
fi
echo "install-deps: all dependencies present"
