#!/usr/bin/env bash
# Builds the C libraries of the browser build from Debian's own source packages, with Debian's
# emscripten, each into its own folder of the cache, keyed by its version and the recipe below, so
# a second run only checks. Nothing comes from anywhere but Debian's archive.
#   bash tools/web/libs.sh OUT_FILE   writes the install prefixes, ';'-separated, to OUT_FILE
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "$0")/env.sh"

OUT=${1:?usage: libs.sh OUT_FILE}
APT_DIR="$WEB_CACHE/apt"
SRC_DIR="$WEB_CACHE/src"
BUILD_DIR="$WEB_CACHE/build"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/archives/partial" "$SRC_DIR" "$BUILD_DIR"

# A source list of our own, so the machine's apt set-up is never read for sources nor changed. The
# release's main archive only: its point releases carry the security fixes, and its files stay.
cat >"$APT_DIR/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
LIST
APT_OPTS=(
  -o "Dir::Etc::sourcelist=$APT_DIR/sources.list" -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR" -o "Dir::Cache::archives=$APT_DIR/archives"
  -o "APT::Sandbox::User=root" -q
)

apt_update() { apt-get "${APT_OPTS[@]}" update >/dev/null; }
compgen -G "$APT_DIR/lists/*_Sources*" >/dev/null || apt_update

# The newest Debian version of source package $1 whose upstream version is $2.
debian_version() {
  apt-cache "${APT_OPTS[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' |
    grep -E "^([0-9]+:)?$(printf '%s' "$2" | sed 's/\./\\./g')[.+~-]" | sort -V | tail -1
}

# Unpacks source package $1 at Debian version $2 (patches applied) and prints its folder.
fetch_source() {
  local pkg=$1 ver=$2 dir="$SRC_DIR/${1}_${2#*:}"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    if ! (cd "$dir" && apt-get "${APT_OPTS[@]}" source "$pkg=$ver" >"$dir/apt.log" 2>&1); then
      # A mirror may lack the small Debian part while it has the upstream tarball (which apt has
      # checked against the signed .dsc): the library builds from that alone.
      local orig
      orig=$(find "$dir" -maxdepth 1 -name '*.orig.tar.*' | head -1)
      if [ -z "$orig" ]; then
        cat "$dir/apt.log" >&2
        echo "libs.sh: $pkg $ver could not be fetched; 'rm -r $APT_DIR' fetches fresh lists" >&2
        return 1
      fi
      echo "libs.sh: $pkg: Debian's patches not on the mirror, building the upstream tarball" >&2
      tar -xf "$orig" -C "$dir"
    fi
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

PREFIXES=()
pc_path() {
  local p out=""
  for p in "${PREFIXES[@]}"; do out+="${out:+:}$p/lib/pkgconfig:$p/share/pkgconfig"; done
  echo "$out"
}
join_prefixes() { local IFS=';'; echo "${PREFIXES[*]}"; }

# The options every CMake-built library shares: static, optimised, found in the cache only.
# OPT_FLAGS: the decoders, the rasteriser and the shaper work in the frames a player sees, so they
# are built for speed; SDL, most of whose code a page never runs, for size (it is downloaded).
OPT_FLAGS="-O2 -DNDEBUG"
cmake_lib() {
  local src=$1 build=$2 prefix=$3
  shift 3
  PKG_CONFIG_LIBDIR="$(pc_path)" PKG_CONFIG_PATH="" emcmake cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$OPT_FLAGS" \
    -DCMAKE_CXX_FLAGS_RELEASE="$OPT_FLAGS" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_FIND_ROOT_PATH="$(join_prefixes)" "$@"
  cmake --build "$build" -j"$(web_jobs)"
  cmake --install "$build"
}

recipe_zlib() {
  # Its configure script knows emscripten's compiler only as a plain cc: the static library alone.
  (cd "$1" && CFLAGS="$OPT_FLAGS" emconfigure ./configure --static --prefix="$3" &&
    emmake make -j"$(web_jobs)" libz.a &&
    emmake make install) >"$2.log" 2>&1
}
recipe_libpng1.6() {
  cmake_lib "$@" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON
}
recipe_libwebp() {
  cmake_lib "$@" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DWEBP_BUILD_WEBP_JS=OFF -DWEBP_ENABLE_SIMD=OFF -DWEBP_USE_THREAD=OFF
}
recipe_freetype() {
  # Only the modules the game's fonts need (libs/freetype-modules.h): the others are left
  # unlinked; and no bytecode interpreter (libs/freetype-options.h).
  cmake_lib "$@" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DCMAKE_C_FLAGS="-DFT_CONFIG_MODULES_H=\\\"freetype-modules.h\\\" \
      -DFT_CONFIG_OPTIONS_H=\\\"freetype-options.h\\\" -I$WEB_TOOLS_DIR/libs"
}
recipe_harfbuzz() {
  # Built from a copy whose shaper choice always takes the default one: the game shapes Latin
  # only, and the Arabic, Indic, Khmer, Myanmar, Thai, Hangul, Hebrew and universal shapers are
  # then left unlinked. What else it leaves out: libs/harfbuzz-config.h.
  local copy="$2-src"
  rm -rf "$copy" && mkdir -p "$copy"
  (cd "$1" && tar --exclude=./test --exclude=./perf --exclude=./docs -cf - .) | tar -xf - -C "$copy"
  sed -i '/^hb_ot_shaper_categorize (const hb_ot_shape_planner_t \*planner)$/,/^{$/ s/^{$/{\n  if (true) return \&_hb_ot_shaper_default;/' \
    "$copy/src/hb-ot-shaper.hh"
  grep -q 'if (true) return &_hb_ot_shaper_default;' "$copy/src/hb-ot-shaper.hh"
  shift
  cmake_lib "$copy" "$@" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF \
    -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-DHB_CONFIG_OVERRIDE_H=\\\"harfbuzz-config.h\\\" -I$WEB_TOOLS_DIR/libs"
}
recipe_libsdl2() {
  # No threads: a threaded page needs cross-origin isolation headers the game does not ask for.
  # Nor what a page never uses: the off-screen and dummy drivers, sensors, power, locales.
  OPT_FLAGS="-Oz -DNDEBUG" cmake_lib "$@" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF \
    -DSDL_OFFSCREEN=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DISKAUDIO=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_HIDAPI=OFF -DSDL_ASSERTIONS=disabled
}
recipe_libsdl2-image() {
  # Loading only: a page saves no pictures, and its PNG writer (libpng's and zlib's compressor)
  # was linked through SDL_image's table of libpng's functions all the same.
  cmake_lib "$@" -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON \
    -DSDL2IMAGE_WEBP=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF \
    -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF \
    -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
}
recipe_nlohmann-json3() {
  # Header only: installed for find_package(nlohmann_json) inside the cache.
  cmake_lib "$@" -DJSON_BuildTests=OFF -DJSON_Install=ON
}
recipe_qrencode() {
  cmake_lib "$@" -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DBUILD_TESTING=OFF
}

# Source package, upstream version; in build order, each after what it links.
# SDL first: it links none of the others, so a change to the font libraries leaves it built.
LIBS=(
  "libsdl2 2.26.5"
  "zlib 1.2.13"
  "libpng1.6 1.6.39"
  "libwebp 1.2.4"
  "freetype 2.12.1"
  "harfbuzz 6.0.0"
  "libsdl2-image 2.6.3"
  "qrencode 4.1.1"
  "nlohmann-json3 3.11.2"
)

EMVER=$(web_emscripten_version)
# A library is rebuilt when its version, its recipe, the compiler or anything it links changed.
chain_key="em$EMVER"
for entry in "${LIBS[@]}"; do
  read -r pkg upstream <<<"$entry"
  ver=$(debian_version "$pkg" "$upstream")
  [ -n "$ver" ] || { echo "libs.sh: no Debian source of $pkg $upstream" >&2; exit 1; }
  # The recipe's own files (libs/PACKAGE-*) count as the recipe.
  chain_key=$(printf '%s\n%s %s\n%s\n%s' "$chain_key" "$pkg" "$ver" \
    "$(declare -f cmake_lib "recipe_$pkg"; echo "$OPT_FLAGS")" \
    "$(cat "$WEB_TOOLS_DIR/libs/$pkg"-* 2>/dev/null)" | sha256sum | cut -c1-16)
  # Keyed by the recipe too: worktrees building other recipes share the cache without
  # rebuilding each other's libraries.
  prefix="$WEB_CACHE/$pkg-${ver#*:}-${chain_key:0:8}"
  if [ "$(cat "$prefix/.built" 2>/dev/null)" != "$chain_key" ]; then
    echo "libs.sh: building $pkg $ver" >&2
    src=$(fetch_source "$pkg" "$ver")
    build="$BUILD_DIR/$pkg-${ver#*:}-${chain_key:0:8}"
    rm -rf "$prefix" "$build"
    start=$SECONDS
    if [ "$pkg" = zlib ]; then
      # An in-tree build: a fresh copy of the source keeps the unpacked tree clean.
      cp -a "$src" "$build"
      recipe_zlib "$build" "$build" "$prefix" || { tail -30 "$build.log" >&2; exit 1; }
    else
      "recipe_$pkg" "$src" "$build" "$prefix" >"$build.log" 2>&1 || {
        tail -30 "$build.log" >&2
        exit 1
      }
    fi
    echo "$chain_key" >"$prefix/.built"
    echo "libs.sh: $pkg $ver built in $((SECONDS - start)) s" >&2
  fi
  PREFIXES+=("$prefix")
done
join_prefixes >"$OUT"
