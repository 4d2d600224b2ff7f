#!/usr/bin/env bash
# Makes the Wine prefix DIR of ARCH (win64 or win32) once and reuses it. With
# TEMPLATE, DIR is a copy of the prefix TEMPLATE (made first when missing),
# so that each test has a registry and a wineserver of its own.
#
# usage: make_prefix.sh DIR ARCH [TEMPLATE]
set -euo pipefail
dir=$1 arch=$2 template=${3:-}
export WINEARCH=$arch WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

# A prefix is whole once its stamp is written; the stamp names the Wine that
# made it, so an upgrade of Wine makes the prefixes anew.
stamp() { echo "$arch $(wine --version)"; }

make_fresh() { # DIR
  [ -f "$1/.made-by" ] && [ "$(sed 's/ [^ ]*$//' "$1/.made-by")" = "$(stamp)" ] &&
    return 0
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  rm -rf "$1"
  # No Mono or Gecko: nothing here needs them, and there is no network.
  WINEPREFIX=$1 WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  WINEPREFIX=$1 wineserver -w
  echo "$(stamp) $(date +%s%N)" >"$1/.made-by"
}

# One maker of a prefix at a time, however many tests start at once.
fresh() { # DIR
  mkdir -p "$(dirname "$1")"
  (
    flock 9
    make_fresh "$1"
  ) 9>"$1.lock"
}

# The program images, about 95% of a prefix's size, are hard links to the
# template's: Wine only reads them. Everything else is a copy of its own,
# the registry files above all, which the wineserver rewrites in place.
copy_of() { # TEMPLATE DIR
  [ -f "$2/.made-by" ] && cmp -s "$1/.made-by" "$2/.made-by" && return 0
  WINEPREFIX=$2 wineserver -k 2>/dev/null || true
  rm -rf "$2" "$2.new"
  mkdir -p "$2.new"
  cp -al "$1/." "$2.new/"
  find "$2.new" -type f -links +1 ! \( -iname '*.dll' -o -iname '*.exe' \
    -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.nls' -o -iname '*.ocx' \
    -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.tlb' \) -print0 |
    while IFS= read -r -d '' f; do
      cp -p "$f" "$f.own" && mv -f "$f.own" "$f"
    done
  mv "$2.new" "$2"
}

if [ -z "$template" ]; then
  fresh "$dir"
else
  fresh "$template"
  copy_of "$template" "$dir"
fi
WINEPREFIX=$dir wineserver -k 2>/dev/null || true
echo "prefix $dir ($arch) ready"
