# Shared by the end-to-end scripts: the Wine environment of one test, its
# scratch folder, and helpers to start stand-ins and run the launcher.
# ctest sets WINEPREFIX, PATCHLAUNCHER_EXE, PROGRAMS and WORK.
set -euo pipefail
: "${WINEPREFIX:?}" "${PATCHLAUNCHER_EXE:?}" "${PROGRAMS:?}" "${WORK:?}"
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

failures=0
started_pids=()

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

pass() { echo "ok: $*"; }

# expect DESCRIPTION ACTUAL EXPECTED
expect() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi
}

finish() {
  local pid
  for pid in "${started_pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  # A lingering wineserver would keep the test's output open.
  wineserver -k 2>/dev/null || true
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
trap finish EXIT

rm -rf "$WORK"
mkdir -p "$WORK"

# The Windows form of a Linux path, on drive Z: as Wine maps it.
winpath() { local p="${1//\//\\}"; echo "Z:$p"; }

# start_standin NAME: runs the stand-in program under the image name NAME and
# waits until it is up; its pid (the Wine process's own) is in standin_pid.
start_standin() {
  local name=$1 ready="$WORK/$1.ready"
  mkdir -p "$WORK/apps"
  cp "$PROGRAMS/standin.exe" "$WORK/apps/$name"
  rm -f "$ready"
  wine "$WORK/apps/$name" "$(winpath "$ready")" &
  standin_pid=$!
  started_pids+=("$standin_pid")
  local i
  for i in $(seq 100); do
    [ -e "$ready" ] && return 0
    sleep 0.1
  done
  fail "stand-in $name did not start"
}

alive() { kill -0 "$1" 2>/dev/null; }

# run_launcher [ARGS...]: runs PatchLauncher.exe from the package folder in
# $PACKAGE (default: a copy beside the scratch folder); its exit status is
# in launcher_status.
run_launcher() {
  local exe="${PACKAGE:-$WORK/pkg}/PatchLauncher.exe"
  mkdir -p "$(dirname "$exe")"
  cp "$PATCHLAUNCHER_EXE" "$exe"
  set +e
  timeout 120 wine "$exe" "$@" </dev/null
  launcher_status=$?
  set -e
}
