#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo school need, and nothing else,
# then the player pages' npm packages (players/node_modules, from the lock file).
# Idempotent: packages already present are left alone, and apt is not touched when none is missing;
# npm ci runs only when players/node_modules is missing or older than the lock file.
# Set ORIN_FUZZ=1 to add the clang toolchain for the fuzz targets.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libjsoncpp-dev libssl-dev libcurl4-openssl-dev
  libcpp-httplib-dev
  ffmpeg python3 chromium
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-tools-dev xvfb xauth fonts-noto-cjk
  xdg-utils desktop-file-utils clang-format
)
if [ "${ORIN_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# Node.js from elsewhere (a newer release) is as good as Debian's; ask apt only when npm is absent.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi

# The player pages' libraries, exactly as the lock file names them. The stamp holds the digest
# of the lock file that node_modules was installed from.
players="$top/players"
stamp="$players/node_modules/.orin-lock-digest"
want=$(sha256sum "$players/package-lock.json" | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "setup: installing the player pages' npm packages (npm ci)"
  (cd "$players" && npm ci --no-audit --no-fund --ignore-scripts)
  echo "$want" > "$stamp"
fi
