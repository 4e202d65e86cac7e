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
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri nettle-dev libcurl4-gnutls-dev libxml2-dev libx11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # independent checkers used by tests
  libcairo2-dev lib2geom-dev libboost-dev libpolyclipping-dev libgsl-dev libdouble-conversion-dev
  imagemagick pngcheck webp libjpeg-turbo-progs liblcms2-utils zstd
  fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji python3-fonttools libharfbuzz-bin
  qpdf poppler-utils librsvg2-bin libxml2-utils glslang-tools curl openssl wrk nginx-light iproute2 procps xvfb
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

# Real V8 for the CEF stand-in: Debian's libnode108 and libnode-dev (Node 18, V8 10.2). They
# conflict with the machine's Node 20 in apt, so both are unpacked into a private prefix outside
# the work tree; CMake finds the newest /opt/tovra-libnode-* (or TOVRA_LIBNODE_PREFIX).
LIBNODE_RUNTIME=(libuv1 libc-ares2 libnghttp2-14 libbrotli1 libicu72 libssl3)
libnode_missing=()
for p in "${LIBNODE_RUNTIME[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || libnode_missing+=("$p")
done
libnode_version=$(apt-cache policy libnode-dev 2>/dev/null | sed -n 's/^ *Candidate: *//p')
if [ -z "$libnode_version" ] || [ "$libnode_version" = "(none)" ]; then
  # A fresh machine may not have read the package lists yet.
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  libnode_version=$(apt-cache policy libnode-dev 2>/dev/null | sed -n 's/^ *Candidate: *//p')
fi
libnode_prefix=/opt/tovra-libnode-${libnode_version%%+*}
if [ -n "$libnode_version" ] && [ "$libnode_version" != "(none)" ] &&
   { ((${#libnode_missing[@]})) || [ ! -f "$libnode_prefix/usr/include/node/v8.h" ]; }; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  if ((${#libnode_missing[@]})); then
    $SUDO apt-get install -y -qq --no-install-recommends "${libnode_missing[@]}" >/dev/null
  fi
  if [ ! -f "$libnode_prefix/usr/include/node/v8.h" ]; then
    echo "install-deps: unpacking libnode $libnode_version into $libnode_prefix"
    # apt downloads as the _apt user, which must be able to write there.
    tmp=$(mktemp -d) && { chown _apt "$tmp" 2>/dev/null || chmod 777 "$tmp"; }
    (cd "$tmp" && apt-get download -qq "libnode108=$libnode_version" "libnode-dev=$libnode_version")
    $SUDO mkdir -p "$libnode_prefix.part"
    for deb in "$tmp"/*.deb; do $SUDO dpkg-deb -x "$deb" "$libnode_prefix.part"; done
    $SUDO rm -rf "$libnode_prefix" && $SUDO mv "$libnode_prefix.part" "$libnode_prefix"
    rm -rf "$tmp"
  fi
fi

# npm tools for cross-checks, pinned by the lockfile in tools/node.
if [ -f tools/node/package-lock.json ] && [ ! -d tools/node/node_modules ]; then
  (cd tools/node && npm ci --no-audit --no-fund --loglevel=error)
fi
echo "install-deps: all dependencies present"
