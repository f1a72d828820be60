#!/usr/bin/env bash
# The browser build: the wasm libraries (tools/web/libs.sh, cached), then the project configured
# for wasm in build-web/ against them. What it builds so far: tavro-sim (run with node) and the
# engine's demonstration page, build-web/bin/engine-demo.html with its .js, .wasm and .data.
#   bash tools/web/build.sh [TARGET...]   (default: everything the browser build has)
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$WEB_ROOT_DIR"

web_install_missing
mkdir -p build-web
t0=$SECONDS
bash "$WEB_TOOLS_DIR/libs.sh" build-web/prefixes.txt
echo "web: libraries ready in $((SECONDS - t0)) s"

t1=$SECONDS
prefixes=$(cat build-web/prefixes.txt)
# Configure again only when the libraries moved (a new version, a new recipe, a new cache), from
# scratch: the places found for the old ones must not stay in CMake's cache.
if [ "$(cat build-web/.configured 2>/dev/null)" != "$prefixes" ]; then
  cmake --fresh -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WEB_TOOLS_DIR/toolchain.cmake" -DTAVRO_WEB_PREFIXES="$prefixes" \
    -DTAVRO_WERROR=ON
  echo "$prefixes" >build-web/.configured
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build-web -j"$(web_jobs)" "${targets[@]}"
echo "web: project built in $((SECONDS - t1)) s"
