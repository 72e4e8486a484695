#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo school need, and nothing else.
# Idempotent: packages already present are left alone, and apt is not touched when none is missing.
# Set ORIN_FUZZ=1 to add the clang toolchain for the fuzz targets.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libjsoncpp-dev libssl-dev libcurl4-openssl-dev
  libcpp-httplib-dev
  ffmpeg python3 chromium
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-tools-dev xvfb xauth fonts-noto-cjk
)
if [ "${ORIN_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}"
