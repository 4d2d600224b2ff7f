#!/usr/bin/env bash
# Creates the Wine prefix DIR of ARCH (win64 or win32) once; a prefix that is
# already there is reused.
set -euo pipefail
dir=$1 arch=$2
export WINEPREFIX=$dir WINEARCH=$arch WINEDEBUG=-all
unset DISPLAY
if [ ! -f "$dir/system.reg" ]; then
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  # No Mono or Gecko: nothing here needs them, and there is no network.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  wineserver -w
fi
wineserver -k 2>/dev/null || true
echo "prefix $dir ($arch) ready"
