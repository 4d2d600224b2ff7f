#!/usr/bin/env bash
# Runs COMMAND when the files of the Windows build are there; otherwise says
# which one is missing and how to build it, and exits 77, which ctest counts
# as skipped. Without a COMMAND it only says so (ctest's closing note).
#
# usage: needs_windows_build.sh FILE... [-- COMMAND [ARGS...]]
set -euo pipefail
files=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
  files+=("$1")
  shift
done
[ "$#" -gt 0 ] && shift

build='cmake --preset windows && cmake --build --preset windows'
for f in "${files[@]}"; do
  [ -e "$f" ] && continue
  if [ "$#" -eq 0 ]; then
    echo "The end-to-end tests were skipped: $f is missing."
    echo "Build the Windows programs first: $build"
    exit 0
  fi
  echo "skipped: $f is missing; build the Windows programs first: $build"
  exit 77
done
[ "$#" -eq 0 ] || exec "$@"
