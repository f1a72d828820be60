# shellcheck shell=bash disable=SC2034
# Sourced by the browser build's scripts: where things live and what Debian's emscripten needs to
# run offline.
#   TAVRO_WEB_CACHE  the library cache (default ~/.cache/zuzida-tavro/web)

WEB_TOOLS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WEB_ROOT_DIR="$(cd "$WEB_TOOLS_DIR/../.." && pwd)"
WEB_CACHE="${TAVRO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zuzida-tavro/web}"

# Debian's emscripten needs its JavaScript parser from Debian's acorn, and binaryen's tools beside
# the compiler.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
case ":$PATH:" in *:/usr/bin:*) ;; *) export PATH="/usr/bin:$PATH" ;; esac
# node 20's built-in fetch breaks emscripten's generated loader under node.
WEB_NODE=(node --no-experimental-fetch)

# The page's staging (tools/web/stage.py) cuts the fonts with fontTools, draws the icons and the
# menu's picture with rsvg-convert and cwebp and writes the brotli copies with brotli.
# The page's tests run it in Chromium, Firefox ESR and WebKitGTK (the last on an Xvfb display).
WEB_PACKAGES=(emscripten binaryen node-acorn chromium dpkg-dev cmake ninja-build pkg-config
  python3-fonttools librsvg2-bin webp brotli firefox-esr webkit2gtk-driver xvfb)

# shellcheck source=tools/common/packages.sh
. "$WEB_TOOLS_DIR/../common/packages.sh"
web_install_missing() { install_packages "${WEB_PACKAGES[@]}"; }

web_emscripten_version() {
  { tr -d '"\n' </usr/share/emscripten/emscripten-version.txt; } 2>/dev/null || echo unknown
}

# The shared job count of the whole build: never more than six (the machine is shared), one per
# core below that.
web_jobs() {
  local n
  n=$(nproc)
  [ "$n" -gt 6 ] && n=6
  echo "${TAVRO_WEB_JOBS:-$n}"
}
