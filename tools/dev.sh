#!/usr/bin/env bash
# The one entry point for a fresh Debian 12 machine: installs the packages that are missing,
# builds everything, then plays the game or runs every test.
#   bash tools/dev.sh play   build and start the game
#   bash tools/dev.sh test   build with warnings as errors and run every test (what CI runs)
#   bash tools/dev.sh web --build-only   build the browser version into build-web/ (tools/web)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libfreetype-dev libharfbuzz-dev
  libboost1.74-dev libssl-dev openssl nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  prometheus-cpp-dev libsystemd-dev haproxy
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# One compile job per core, but no more than one per 2 GB of free memory: the network code's
# translation units are large.
build_jobs() {
  local n mem
  n=$(nproc)
  mem=$(awk '/MemAvailable/ { print int($2 / 2097152) }' /proc/meminfo 2>/dev/null || echo 1)
  [ "${mem:-1}" -lt 1 ] && mem=1
  [ "$n" -gt "$mem" ] && n=$mem
  echo "$n"
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build build -j"$(build_jobs)"
}

case "${1:-}" in
  play)
    install_missing
    build
    if [ -x build/bin/zuzida-tavro ]; then
      exec build/bin/zuzida-tavro
    fi
    # Until the game's window exists, a batch of bot-vs-bot races stands in for it.
    exec build/bin/tavro-sim --route 0 --seeds 1-10
    ;;
  test)
    install_missing
    build -DTAVRO_WERROR=ON
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"
    ;;
  web)
    [ "${2:-}" = --build-only ] || echo "web: no page to serve yet, building only" >&2
    exec bash tools/web/build.sh
    ;;
  *)
    echo "usage: bash tools/dev.sh play|test|web --build-only" >&2
    exit 2
    ;;
esac
