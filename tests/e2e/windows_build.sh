#!/usr/bin/env bash
# Brings the windows build in DIR up to date with the sources, so that the
# end-to-end tests never judge a program built before a change. A folder
# that was never configured is left alone (the tests then say what to
# build, and are skipped).
#
# usage: windows_build.sh DIR
set -euo pipefail
dir=$1
if [ ! -f "$dir/CMakeCache.txt" ]; then
  echo "skipped: $dir is not configured; build the Windows programs first:" \
    "cmake --preset windows && cmake --build --preset windows"
  exit 77
fi
log=$dir/e2e-build.log
if cmake --build "$dir" >"$log" 2>&1; then
  echo "the windows build in $dir is up to date"
else
  echo "the windows build in $dir failed; the end of $log:"
  tail -n 40 "$log"
  exit 1
fi
