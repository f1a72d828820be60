#!/usr/bin/env bash
# check_format.sh ROOT: names every C++ file git tracks under ROOT that clang-format would change,
# and fails if there is one. Exit 77 (a skip) where clang-format or git is missing.
set -uo pipefail
root=${1:-.}
command -v clang-format >/dev/null && command -v git >/dev/null || exit 77
cd "$root" || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 77
# clang-format names each file it would change in its warnings; files go to it in batches.
bad=$(git ls-files -z -- '*.cpp' '*.h' '*.cc' '*.hpp' |
  xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
[ -z "$bad" ] && exit 0
echo "not as clang-format writes them (clang-format -i FILE):"
echo "$bad"
exit 1
