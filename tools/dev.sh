#!/usr/bin/env bash
# The one entry point for a fresh Debian 12 machine: installs the packages that are missing,
# builds everything, then plays the game or runs every test.
#   bash tools/dev.sh play   build and start the game
#   bash tools/dev.sh test   build with warnings as errors and the browser version (build-web/),
#                            run every test (the browser's in headless Chromium), then the relay's
#                            tests under ThreadSanitizer (only the relay, in build-tsan/), then
#                            the fuzz targets for a short search each and the protocol's, the
#                            rules' and the settings file's tests under AddressSanitizer and
#                            UndefinedBehaviorSanitizer (build-fuzz/) (what CI runs)
#   bash tools/dev.sh sanitize  build the whole suite under AddressSanitizer and
#                            UndefinedBehaviorSanitizer (in build-asan/) and run it there
#   bash tools/dev.sh fuzz [SECONDS]  build the fuzz targets with clang's libFuzzer (in
#                            build-fuzz/) and let each search for SECONDS (default 300)
#   bash tools/dev.sh package  build and make the Debian packages in build/ (game and relay, which
#                            carries the browser build it serves)
#   bash tools/dev.sh web    build the browser version into build-web/ (tools/web) and serve it
#                            with the relay on port 8787 (--build-only: build and stop)
#   bash tools/dev.sh web-test  build the game and the browser version and run only the browser's
#                            tests
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config ccache
  libsdl2-dev libsdl2-image-dev libfreetype-dev libharfbuzz-dev
  libboost1.74-dev libssl-dev openssl nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libqrencode-dev libzbar-dev
  prometheus-cpp-dev libsystemd-dev haproxy libhiredis-dev redis-server redis-sentinel libpq-dev
  postgresql
  dpkg-dev file lintian appstream desktop-file-utils clang libclang-rt-14-dev
)

# shellcheck source=tools/common/packages.sh
. tools/common/packages.sh
install_missing() { install_packages "${PACKAGES[@]}"; }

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

# build DIR OPTION...: configures DIR with these options and builds it. Every option that differs
# between the commands is passed each time, so a value one command sets never stays in the cache
# for the other (a test run's warnings-as-errors does not follow `play`). ccache, when installed,
# keeps rebuilds of unchanged files cheap (its cache lives outside the tree, ~/.cache/ccache).
build() {
  local dir=$1
  shift
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$dir" "${launcher[@]}" "$@"
  cmake --build "$dir" -j"$(build_jobs)"
}

run_suite() {
  ctest --test-dir "$@" --output-on-failure --no-tests=error -j"$(nproc)"
}

# The fuzz targets (fuzz/) under libFuzzer with the address and undefined-behaviour checks, each
# searching for $1 seconds from its kept corpus, as many at once as there are cores, and the
# protocol's, the rules' and the settings file's tests under the same checks.
fuzz_suite() {
  CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTAVRO_WERROR=ON -DTAVRO_CHECKED=ON \
    -DTAVRO_FUZZ=ON -DTAVRO_FUZZ_SECONDS="$1"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite build-fuzz
}

# The browser version, quietly: the libraries' and the page's build logs only when something fails.
WEB_TESTS='^(web_determinism|WebPage\.|GamePage[./])'
build_web() {
  mkdir -p build-web
  if ! bash tools/web/build.sh >build-web/build.log 2>&1; then
    tail -40 build-web/build.log >&2
    exit 1
  fi
  grep -E '^web: ' build-web/build.log
}

case "${1:-}" in
  play)
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=OFF -DTAVRO_SANITIZE=OFF -DTAVRO_CHECKED=OFF
    exec build/bin/zuzida-tavro
    ;;
  test)
    install_missing
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    build build -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON -DTAVRO_SANITIZE=OFF -DTAVRO_CHECKED=ON
    build_web
    run_suite build
    # The relay's threads under ThreadSanitizer: only the server and its tests are built there,
    # so this stays a small part of the run; the first data race fails its test.
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    build build-tsan -DCMAKE_BUILD_TYPE=Debug -DTAVRO_WERROR=ON -DTAVRO_SANITIZE=thread -DTAVRO_CHECKED=ON \
      -DTAVRO_SERVER_ONLY=ON -DTAVRO_BENCH=OFF
    run_suite build-tsan
    # The sanitizer tier, under AddressSanitizer and UndefinedBehaviorSanitizer: each fuzz target
    # replaying its corpus and searching 15 s, and the protocol's, the rules' and the settings
    # file's tests. (The whole suite there, `sanitize`, would take a cold two-core machine past
    # the hour.)
    fuzz_suite 15
    ;;
  sanitize)
    # The whole suite with memory and undefined-behaviour checks: the first report fails its test.
    # Beside `test` it would take a cold two-core machine past the test command's time.
    install_missing
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # No benchmarks there: they would only be compiled, never run.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVRO_WERROR=ON -DTAVRO_SANITIZE=ON -DTAVRO_CHECKED=ON -DTAVRO_BENCH=OFF
    # The browser's tests drive the page, which these checks do not instrument: they ran above.
    run_suite build-asan -E "$WEB_TESTS"
    ;;
  fuzz)
    # What a search adds is kept in build-fuzz/fuzz-found/, what breaks in build-fuzz/fuzz-crashes/
    # (put it in the target's corpus once mended, so the test command replays it from then on).
    install_missing
    fuzz_suite "${2:-300}"
    ;;
  package)
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=OFF -DTAVRO_SANITIZE=OFF -DTAVRO_CHECKED=OFF
    build_web
    (cd build && cpack -G DEB)
    ;;
  web)
    bash tools/web/build.sh
    [ "${2:-}" = --build-only ] && exit 0
    # The page is served by the relay itself, beside its /ws, so one address is all a phone needs.
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=OFF -DTAVRO_SANITIZE=OFF -DTAVRO_CHECKED=OFF
    port=${TAVRO_RELAY_PORT:-8787}
    echo "Open http://127.0.0.1:$port/ here, or on a phone on this network:"
    for ip in $(hostname -I 2>/dev/null); do
      case "$ip" in *:*) ;; *) echo "  http://$ip:$port/" ;; esac
    done
    exec build/bin/tavro-relay --bind 0.0.0.0 --port "$port" --web build-web/bin
    ;;
  web-test)
    install_missing
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    build build -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON -DTAVRO_SANITIZE=OFF -DTAVRO_CHECKED=ON
    build_web
    run_suite build -R "$WEB_TESTS"
    ;;
  *)
    echo "usage: bash tools/dev.sh play|test|sanitize|fuzz [SECONDS]|package|web [--build-only]|web-test" >&2
    exit 2
    ;;
esac
