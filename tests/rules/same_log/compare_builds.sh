#!/bin/sh
# Builds the rules and the event-log driver with GCC and Clang at -O0 and -O2 (and with Clang's own
# standard library where it is installed), runs every build over the same seeds and fails unless
# all of them print the same digests, and the digests that EXPECTED holds: a change to what the
# races do must be made on purpose, by writing the new output into that file.
# usage: compare_builds.sh WORKDIR SEEDS SOURCE_DIR "GNU_FLAGS" "CLANG_FLAGS" "LAUNCHER" [EXPECTED]
set -eu
work=$1 seeds=$2 src=$3 gnu_flags=$4 clang_flags=$5 launcher=${6:-} expected=${7:-}
mkdir -p "$work"
for cxx in g++ clang++; do
  if ! command -v "$cxx" >/dev/null; then
    echo "$cxx is not installed"
    exit 77
  fi
done
builds="g++:-O0 g++:-O2 clang++:-O0 clang++:-O2"
if echo '#include <set>
int main() { return std::set<int>{}.size(); }' | clang++ -stdlib=libc++ -x c++ - -o "$work/libcxx-probe" 2>/dev/null; then
  builds="$builds clang++:-O2:-stdlib=libc++"
fi

# name compiler optimisation [extra flag]: builds into $work/name and prints its log.
build_and_run() {
  name=$1 cxx=$2 opt=$3 extra=${4:-}
  flags=$gnu_flags
  [ "$cxx" = clang++ ] && flags=$clang_flags
  out="$work/$name"
  mkdir -p "$out"
  # One object per source, four at a time, so that the compiler cache can serve a rerun.
  pids=
  for f in "$src"/src/rules/*.cpp "$src"/tests/rules/same_log/event_log.cpp; do
    $launcher "$cxx" -std=c++20 $opt $flags $extra -pthread -I"$src/src" -c "$f" \
      -o "$out/$(basename "$f" .cpp).o" &
    pids="$pids $!"
    if [ "$(echo $pids | wc -w)" -ge 4 ]; then
      for p in $pids; do wait "$p"; done
      pids=
    fi
  done
  for p in $pids; do wait "$p"; done
  "$cxx" $extra -pthread "$out"/*.o -o "$out/event_log"
  "$out/event_log" "$seeds" >"$out/log.txt"
  echo "== $cxx $opt $extra"
  cat "$out/log.txt"
}

names=
for b in $builds; do
  name=$(echo "$b" | tr -d ':=')
  # shellcheck disable=SC2046
  build_and_run "$name" $(echo "$b" | tr ':' ' ')
  names="$names $name"
done
status=0
ref=
for name in $names; do
  if [ -z "$ref" ]; then
    ref=$name
  elif ! cmp -s "$work/$ref/log.txt" "$work/$name/log.txt"; then
    echo "FAIL: $name differs from $ref"
    status=1
  fi
done
if [ -n "$expected" ] && ! cmp -s "$expected" "$work/$ref/log.txt"; then
  echo "FAIL: the races differ from $expected; if the rules changed on purpose, write the output above into it"
  status=1
fi
exit $status
