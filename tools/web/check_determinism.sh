#!/usr/bin/env bash
# The rules must give the same race in a page as on the desktop, or an online race between a phone
# and a desktop would drift apart. Runs tavro-sim natively and as wasm under node on every route
# with the event logs, and compares them line by line; prints each build's simulation speed, from
# tavro-sim's own report.
#   check_determinism.sh [--native BIN] [--web-build DIR] [--seeds A-B]
# Exits 77 (skipped) when DIR (default build-web) holds no browser build; rebuilds the wasm
# tavro-sim there first, so a change to the rules is always compared.
set -euo pipefail
source "$(dirname "$0")/env.sh"

native="$WEB_ROOT_DIR/build/bin/tavro-sim"
web_build="$WEB_ROOT_DIR/build-web"
seeds=1-100
while [ $# -gt 0 ]; do
  case "$1" in
    --native) native=$2; shift 2 ;;
    --web-build) web_build=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    *) echo "usage: check_determinism.sh [--native BIN] [--web-build DIR] [--seeds A-B]" >&2; exit 2 ;;
  esac
done

if [ ! -f "$web_build/CMakeCache.txt" ]; then
  echo "check_determinism: no browser build in $web_build (bash tools/dev.sh web --build-only); skipped"
  exit 77
fi
cmake --build "$web_build" --target tavro-sim -j"$(web_jobs)" >/dev/null
wasm="$web_build/bin/tavro-sim.js"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The speed at the end of each summary changes from run to run; the rest must not.
strip_speed() { sed -E 's/, [0-9.]+ simulated s per CPU s$//'; }
speed() { sed -nE 's/.*, ([0-9.]+) simulated s per CPU s$/\1/p' "$1"; }

status=0
for route in 0 1 2; do
  # One job each: a page has one thread, and the speeds compare one core with one core.
  "$native" --route "$route" --seeds "$seeds" --events --jobs 1 >"$tmp/native.txt" 2>/dev/null
  "${WEB_NODE[@]}" "$wasm" --route "$route" --seeds "$seeds" --events --jobs 1 >"$tmp/wasm.txt" \
    2>/dev/null
  strip_speed <"$tmp/native.txt" >"$tmp/native.cmp"
  strip_speed <"$tmp/wasm.txt" >"$tmp/wasm.cmp"
  races=$(grep -c '^ *[0-9]' "$tmp/native.cmp" || true)
  events=$(grep -c '^event ' "$tmp/native.cmp" || true)
  if [ "$races" -eq 0 ] || [ "$events" -eq 0 ]; then
    echo "route $route: no races or no events from $native" >&2
    status=1
  elif cmp -s "$tmp/native.cmp" "$tmp/wasm.cmp"; then
    echo "route $route: $races races, $events events identical;" \
      "simulated s per CPU s: native $(speed "$tmp/native.txt"), wasm $(speed "$tmp/wasm.txt")"
  else
    echo "route $route: wasm and native differ:" >&2
    diff "$tmp/native.cmp" "$tmp/wasm.cmp" | head -10 >&2
    status=1
  fi
done
exit $status
