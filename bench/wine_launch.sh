#!/usr/bin/env bash
# Times complete runs of PatchLauncher.exe under Wine over a package of 40
# trivial patches against the least the same job can cost: a batch file that
# starts the same 40 through their own "cmd /c", one after another. The two
# alternate over ROUNDS rounds (default 9); the median ratio is printed last.
#
# usage: bench/wine_launch.sh [ROUNDS]
#   WINDOWS_BUILD  build folder with PatchLauncher.exe and tests/programs/
#                  (default build/bench-windows)
#   WINE_DIR       folder of this benchmark's own Wine prefix and scratch files
#                  (default build/bench-wine)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
patches=40
windows_build=$(realpath "${WINDOWS_BUILD:-build/bench-windows}")
wine_dir=$(realpath -m "${WINE_DIR:-build/bench-wine}")
launcher="$windows_build/PatchLauncher.exe"
patch_exe="$windows_build/tests/programs/patch.exe"
with_env="$windows_build/tests/programs/with_env.exe"
for f in "$launcher" "$patch_exe" "$with_env"; do
  [ -f "$f" ] || { echo "missing $f: build the Windows side first" >&2; exit 1; }
done

# This benchmark's own prefix, and nobody else's: every wine and wineserver
# call below runs with it.
export WINEPREFIX="$wine_dir/bench64" WINEARCH=win64 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY PATCH_LOG
work="$wine_dir/work"

winpath() { local p="${1//\//\\}"; echo "Z:$p"; }

make_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # No Mono or Gecko: nothing here needs them, and there may be no network.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  wineserver -w
}

# The package (launcher and x64\p01.exe ... p40.exe, no .cfg files) and the
# batch file that starts the same patches the way the launcher does.
make_package() {
  rm -rf "$work"
  mkdir -p "$work/pkg/x64"
  cp "$launcher" "$work/pkg/PatchLauncher.exe"
  local i name
  {
    echo "@echo off"
    for i in $(seq -w 1 "$patches"); do
      name="p$i.exe"
      cp "$patch_exe" "$work/pkg/x64/$name"
      printf 'cmd /c ""%s""\r\n' "$(winpath "$work/pkg/x64/$name")"
    done
  } >"$work/batch.bat"
}

# Both sides start as Explorer starts a program, with a console of its own
# (without a display it has no window), which their patches share. Started
# from a Unix shell a program has no console at all, and the launcher then
# gives each interpreter one without a window, as it must where a service
# starts it: that costs each patch a console the batch file's do not pay.
new_console() {
  timeout 300 wine "$with_env" --new-console -- "$@" </dev/null
}
run_launcher() { new_console "$(winpath "$work/pkg/PatchLauncher.exe")"; }
run_batch() {
  new_console 'C:\windows\system32\cmd.exe' /c "$(winpath "$work/batch.bat")"
}

# How many patches one run of each started, from the log the patches write.
check_runs() {
  local what log="$work/patches.log"
  for what in run_launcher run_batch; do
    rm -f "$log"
    PATCH_LOG=$(winpath "$log") "$what" >/dev/null
    local n
    n=$(grep -c '^ran' "$log" 2>/dev/null || true)
    if [ "$n" != "$patches" ]; then
      echo "$what started ${n:-0} patches, not $patches" >&2
      exit 1
    fi
  done
  rm -f "$log"
}

# Nanoseconds one run of the command takes.
time_ns() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $((end - start))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

make_prefix
make_package
# One wineserver for the whole benchmark, so neither side pays for starting
# it; it is this prefix's server that is ended at the end.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
check_runs
run_launcher >/dev/null
run_batch >/dev/null

echo "round  launcher ms  batch ms  ratio"
ratios=() launcher_ms=() batch_ms=()
for round in $(seq 1 "$rounds"); do
  # Which side goes first alternates, so a drift of the machine's speed
  # weighs on both alike.
  if [ $((round % 2)) -eq 1 ]; then
    l=$(time_ns run_launcher)
    b=$(time_ns run_batch)
  else
    b=$(time_ns run_batch)
    l=$(time_ns run_launcher)
  fi
  r=$(awk -v l="$l" -v b="$b" 'BEGIN { printf "%.3f", l / b }')
  printf '%5d %12.0f %9.0f %6s\n' "$round" "$((l / 1000000))" "$((b / 1000000))" "$r"
  ratios+=("$r") launcher_ms+=($((l / 1000000))) batch_ms+=($((b / 1000000)))
done

echo "median launcher: $(printf '%s\n' "${launcher_ms[@]}" | median) ms for $patches patches"
echo "median batch:    $(printf '%s\n' "${batch_ms[@]}" | median) ms for $patches patches"
echo "median ratio launcher/batch: $(printf '%s\n' "${ratios[@]}" | median) (goal at most 1.1)"
