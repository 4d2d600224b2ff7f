#!/usr/bin/env bash
# Times complete runs of PatchLauncher.exe under Wine over a package of 40
# trivial patches against the least the same job can cost: a batch file that
# starts the same 40 through their own "cmd /c", one after another; and the
# same launcher started by PatchDeploy.exe, as a deployment engine runs it
# (its job, the record, the plans before and after, the log) against the
# launcher alone. The three take turns over ROUNDS rounds (default 9); the
# median ratios are printed last.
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
deploy="$windows_build/PatchDeploy.exe"
patch_exe="$windows_build/tests/programs/patch.exe"
with_env="$windows_build/tests/programs/with_env.exe"
for f in "$launcher" "$deploy" "$patch_exe" "$with_env"; do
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
  cp "$deploy" "$work/pkg/PatchDeploy.exe"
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
# PatchDeploy answers 0 here (each patch ends with 0, none is gated).
run_deploy() { new_console "$(winpath "$work/pkg/PatchDeploy.exe")"; }
run_batch() {
  new_console 'C:\windows\system32\cmd.exe' /c "$(winpath "$work/batch.bat")"
}

# How many patches one run of each started, from the log the patches write.
check_runs() {
  local what log="$work/patches.log"
  for what in run_launcher run_batch run_deploy; do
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
run_deploy >/dev/null

echo "round  launcher ms  batch ms  deploy ms  launcher/batch  deploy/launcher"
ratios=() deploy_ratios=() launcher_ms=() batch_ms=() deploy_ms=()
declare -A took
for round in $(seq 1 "$rounds"); do
  # Which side goes first turns with each round, so a drift of the
  # machine's speed weighs on all alike.
  case $((round % 3)) in
    1) order=(run_launcher run_batch run_deploy) ;;
    2) order=(run_batch run_deploy run_launcher) ;;
    0) order=(run_deploy run_launcher run_batch) ;;
  esac
  for side in "${order[@]}"; do took[$side]=$(time_ns "$side"); done
  l=${took[run_launcher]} b=${took[run_batch]} d=${took[run_deploy]}
  r=$(awk -v l="$l" -v b="$b" 'BEGIN { printf "%.3f", l / b }')
  rd=$(awk -v d="$d" -v l="$l" 'BEGIN { printf "%.3f", d / l }')
  printf '%5d %12.0f %9.0f %10.0f %15s %16s\n' "$round" "$((l / 1000000))" \
    "$((b / 1000000))" "$((d / 1000000))" "$r" "$rd"
  ratios+=("$r") deploy_ratios+=("$rd")
  launcher_ms+=($((l / 1000000))) batch_ms+=($((b / 1000000)))
  deploy_ms+=($((d / 1000000)))
done

echo "median launcher: $(printf '%s\n' "${launcher_ms[@]}" | median) ms for $patches patches"
echo "median batch:    $(printf '%s\n' "${batch_ms[@]}" | median) ms for $patches patches"
echo "median deploy:   $(printf '%s\n' "${deploy_ms[@]}" | median) ms for $patches patches"
echo "median ratio launcher/batch: $(printf '%s\n' "${ratios[@]}" | median) (goal at most 1.1)"
echo "median ratio deploy/launcher: $(printf '%s\n' "${deploy_ratios[@]}" | median) (goal at most 1.1)"
