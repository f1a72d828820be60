#!/bin/sh
# Builds the rules and the event-log driver with each compiler at -O0 and -O2, runs every build
# over the same seeds and fails unless all of them print the same digests.
# usage: compare_builds.sh WORKDIR SEEDS SOURCE_DIR "GNU_FLAGS" "CLANG_FLAGS" [LAUNCHER]
set -eu
work=$1 seeds=$2 src=$3 gnu_flags=$4 clang_flags=$5 launcher=${6:-}
mkdir -p "$work"
status=0
for cxx in g++ clang++; do
  if ! command -v "$cxx" >/dev/null; then
    echo "$cxx is not installed"
    exit 77
  fi
  flags=$gnu_flags
  [ "$cxx" = clang++ ] && flags=$clang_flags
  for opt in -O0 -O2; do
    out="$work/$cxx$opt"
    mkdir -p "$out"
    # One object per source, four at a time, so that the compiler cache can serve a rerun.
    pids=
    for f in "$src"/src/rules/*.cpp "$src"/tests/rules/same_log/event_log.cpp; do
      $launcher "$cxx" -std=c++20 $opt $flags -pthread -I"$src/src" -c "$f" \
        -o "$out/$(basename "$f" .cpp).o" &
      pids="$pids $!"
      if [ "$(echo $pids | wc -w)" -ge 4 ]; then
        for p in $pids; do wait "$p"; done
        pids=
      fi
    done
    for p in $pids; do wait "$p"; done
    "$cxx" -pthread "$out"/*.o -o "$out/event_log"
    "$out/event_log" "$seeds" >"$out/log.txt"
    echo "== $cxx $opt"
    cat "$out/log.txt"
  done
done
ref="$work/g++-O0/log.txt"
for b in g++-O2 clang++-O0 clang++-O2; do
  if ! cmp -s "$ref" "$work/$b/log.txt"; then
    echo "FAIL: $b differs from g++ -O0"
    status=1
  fi
done
exit $status
