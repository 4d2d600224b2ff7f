# Shared by the end-to-end scripts: the Wine environment of one test, its
# scratch folder, and helpers to start stand-ins and run the launcher; the
# checks and the verdict are the harness's (tests/harness.sh).
# ctest sets WINEPREFIX, PATCHLAUNCHER_EXE, PROGRAMS, WORK and GATE_FACT
# (tests/tools/gate_fact.h), and PREFIX_TEMPLATE when the test's prefix is
# a copy of a template prefix.
set -euo pipefail
: "${WINEPREFIX:?}" "${PATCHLAUNCHER_EXE:?}" "${PROGRAMS:?}" "${WORK:?}"
: "${GATE_FACT:?}"
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

# The prefix's folder is named after its kind (win64 or win32).
if [ -n "${PREFIX_TEMPLATE:-}" ]; then
  "$(dirname "${BASH_SOURCE[0]}")/make_prefix.sh" "$WINEPREFIX" \
    "$(basename "$WINEPREFIX")" "$PREFIX_TEMPLATE" >/dev/null
fi

. "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"
started_pids=()
xvfb_pid=""

test_cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  # A lingering wineserver would keep the test's output open. The prefix's
  # processes go before the display: the desktop process and consoles use it.
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    timeout 10 wineserver -w 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}

# A part that the script does not have would pass without a check.
test_last_checks() {
  [ -z "${E2E_PART:-}" ] || [ -n "$part_ran" ] ||
    fail "the script has no part $E2E_PART"
}

rm -rf "$WORK"
mkdir -p "$WORK"

# The Windows form of a Linux path, on drive Z: as Wine maps it.
winpath() { local p="${1//\//\\}"; echo "Z:$p"; }

# start_standin NAME [PROGRAM]: runs a stand-in program (standin.exe unless
# another is named) under the image name NAME and waits until it is up; its
# pid (the Wine process's own) is in standin_pid.
start_standin() {
  local name=$1 program=${2:-standin.exe} ready="$WORK/$1.ready"
  mkdir -p "$WORK/apps"
  cp "$PROGRAMS/$program" "$WORK/apps/$name"
  rm -f "$ready"
  wine "$WORK/apps/$name" "$(winpath "$ready")" &
  standin_pid=$!
  started_pids+=("$standin_pid")
  # A minute at most: on a busy machine a first start in a prefix is slow.
  local i
  for i in $(seq 600); do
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

# A display of the test's own: Xvfb takes a number that no other server
# holds and writes it once it accepts clients (-displayfd), so tests and
# runs that start displays at the same time never share one. Every Wine
# process started afterwards sees it, the desktop process that the first
# window starts among them.
start_display() {
  local n="" i
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for i in $(seq 300); do
    n=$(cat "$WORK/display")
    [ -n "$n" ] && break
    alive "$xvfb_pid" || return 1
    sleep 0.1
  done
  [ -n "$n" ] || return 1
  export DISPLAY=":$n"
  echo "display $DISPLAY"
}

# expect_recorded WHAT RECORDING PROGRAM [ARGS...]: the test program's
# output is the recording's lines (tests/data/RECORDING, less its comments).
expect_recorded() {
  local what=$1 recording=$SOURCE_DIR/tests/data/$2 expected actual
  shift 2
  expected=$(grep -v '^#' "$recording")
  actual=$(wine "$PROGRAMS/$1" "${@:2}" | tr -d '\r')
  if [ "$actual" == "$expected" ]; then
    pass "$what"
  else
    fail "$what"
    diff <(echo "$expected") <(echo "$actual") >&2 || true
  fi
}

# --- Registry ---------------------------------------------------------------

# The keys the tests touch; each test starts without them, in both views:
# the suite's own, the warning's record, and every key that a gate reads,
# from the gate table itself.
test_keys=('HKLM\SOFTWARE\Dorvik' 'HKLM\SOFTWARE\PatchLauncherTest')
while IFS= read -r key; do
  test_keys+=("HKLM\\$key")
done < <("$GATE_FACT" table | awk -F'\t' '$3 ~ /key$/ { print $4 }' | sort -u)
[ "${#test_keys[@]}" -gt 2 ] || fail "gate_fact lists no key of the gate table"

# One regedit deletes them all. Plain "wine regedit" is the 32-bit one, which
# sees only the 32-bit view; on a 64-bit prefix the 64-bit regedit deletes
# each key in the 64-bit view and, for a key that WOW64 redirects (those
# under SOFTWARE), its 32-bit twin under Wow6432Node.
reg_reset() {
  local file="$WORK/reset.reg" key regedit=(wine regedit) wow64=""
  if [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
    regedit=("$(command -v wine64 || echo /usr/lib/wine/wine64)" regedit)
    wow64=1
  fi
  {
    printf 'Windows Registry Editor Version 5.00\r\n'
    for key in "${test_keys[@]}"; do
      key=${key#HKLM\\}
      printf '\r\n[-HKEY_LOCAL_MACHINE\\%s]\r\n' "$key"
      if [ -n "$wow64" ] && [[ "$key" == 'SOFTWARE\'* ]]; then
        printf '\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\%s]\r\n' \
          "${key#SOFTWARE\\}"
      fi
    done
  } >"$file"
  # Once more after a failure or a hang: on a machine busy with many
  # prefixes a regedit has been seen to fail once and then do its work.
  timeout 120 "${regedit[@]}" /s "$(winpath "$file")" >"$WORK/reset.log" 2>&1 ||
    { sleep 1; timeout 120 "${regedit[@]}" /s "$(winpath "$file")" >>"$WORK/reset.log" 2>&1; } ||
    { fail "regedit could not reset the test keys"; cat "$WORK/reset.log" >&2; }
}

# reg_set 32|64 KEY NAME TYPE DATA (KEY below HKLM)
reg_set() {
  wine reg add "HKLM\\$2" /v "$3" /t "$4" /d "$5" /f /reg:$1 >/dev/null ||
    fail "could not set $2\\$3 in the $1-bit view"
}

# reg_get 32|64 KEY NAME: the value's data as reg shows it, or nothing.
reg_get() {
  wine reg query "HKLM\\$2" /v "$3" /reg:$1 2>/dev/null |
    tr -d '\r' | awk -v n="$3" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# --- Packages ---------------------------------------------------------------

# new_package DIR: an empty package with the launcher at DIR (a Linux path).
new_package() {
  PACKAGE=$1
  rm -rf "$PACKAGE"
  mkdir -p "$PACKAGE"
  cp "$PATCHLAUNCHER_EXE" "$PACKAGE/PatchLauncher.exe"
}

# add_patch RELATIVE [INSTRUCTION]...: a sample patch in the package; the
# instructions (exit=N, set64=..., set32=..., crash) go to its .cfg file.
add_patch() {
  local path="$PACKAGE/$1"
  shift
  mkdir -p "$(dirname "$path")"
  cp "$PROGRAMS/patch.exe" "$path"
  if [ "$#" -gt 0 ]; then printf '%s\n' "$@" >"$path.cfg"; fi
}

export PATCH_LOG_FILE="$WORK/patches.log"
export PATCH_LOG
PATCH_LOG=$(winpath "$PATCH_LOG_FILE")

# run_package [with_env options and changes...]: runs the package's launcher
# (through with_env.exe when any are given: --detached, --new-console,
# NAME=VALUE...); the log of the patches starts empty.
run_package() {
  rm -f "$PATCH_LOG_FILE"
  local exe
  exe=$(winpath "$PACKAGE/PatchLauncher.exe")
  set +e
  if [ "$#" -gt 0 ]; then
    timeout 300 wine "$PROGRAMS/with_env.exe" "$@" -- "$exe" </dev/null
  else
    timeout 300 wine "$PACKAGE/PatchLauncher.exe" </dev/null
  fi
  launcher_status=$?
  set -e
}

# The patches that ran, one a line: "PATH @ DIRECTORY", both relative to the
# package, with backslashes.
ran() {
  [ -f "$PATCH_LOG_FILE" ] || return 0
  local pkg
  pkg="$(winpath "$PACKAGE")\\"
  # Through the environment: awk -v would take the backslashes as escapes.
  PKG=$pkg awk -F'\t' '
    BEGIN { pkg = ENVIRON["PKG"] }
    function rel(p) { return index(p, pkg) == 1 ? substr(p, length(pkg) + 1) : p }
    $1 == "ran" { d = $3 "\\"; print rel($2) " @ " (d == pkg ? "." : rel($3)) }
  ' "$PATCH_LOG_FILE"
}

# expect_ran DESCRIPTION LINE...: the patches ran exactly so, in this order.
expect_ran() {
  local what=$1
  shift
  expect_lines "$what" "$(ran)" "$@"
}

# --- The preview --------------------------------------------------------------

preview_exe=$(dirname "$PATCHLAUNCHER_EXE")/PatchPreview.exe

# run_preview OUT ARGS...: PatchPreview.exe from the package folder, its
# standard output in OUT (without CRs), its standard error in
# $WORK/preview.err, its status in preview_status.
run_preview() {
  local out=$1
  shift
  cp "$preview_exe" "$PACKAGE/PatchPreview.exe"
  set +e
  timeout 120 wine "$PACKAGE/PatchPreview.exe" "$@" </dev/null \
    2>"$WORK/preview.err" | tr -d '\r' >"$out"
  preview_status=${PIPESTATUS[0]}
  set -e
}

# msi_verify OUT ARGS...: --verify --exit-codes msi in JSON; the whole code,
# as the JSON holds it (a Unix exit status keeps its low byte only), in
# msi_status.
msi_verify() {
  local out=$1
  shift
  run_preview "$out" --verify --exit-codes msi --json "$@"
  msi_status=$(/usr/bin/python3 -c '
import json, sys
print(json.load(open(sys.argv[1], encoding="utf-8"))["verify"]["exit_code"])
' "$out" 2>/dev/null || echo none)
  [ "$((msi_status % 256))" -eq "$preview_status" ] 2>/dev/null ||
    fail "exit status $preview_status for the code $msi_status"
}

# --- The warning path -------------------------------------------------------

# warning_setup: a package whose main patch would write the record
# $warning_record if the launcher got past the main application, and a main
# application that cannot be stopped, running (its pid in main_pid).
warning_record='SOFTWARE\PatchLauncherTest'
warning_setup() {
  new_package "$WORK/pkg"
  add_patch x64/corefix.exe "set64=$warning_record|Warning|patched"
  add_patch Common/other.exe
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  reg_set 64 "$warning_record" Warning REG_SZ untouched
  start_standin NGKesmar.exe unstoppable.exe
  main_pid=$standin_pid
}

# expect_nothing_else WHEN: after the warning, no patch ran, the record is as
# it was and the main application still runs.
expect_nothing_else() {
  expect "no patch ran $1" "$(ran)" ""
  expect "the record $1" "$(reg_get 64 "$warning_record" Warning)" untouched
  alive "$main_pid" && pass "the main application still runs $1" ||
    fail "the main application was ended $1"
}

# warning_control_run: ends the main application and runs the package again,
# which now runs both patches and writes the record.
warning_control_run() {
  kill -9 "$main_pid"
  wait "$main_pid" 2>/dev/null || true
  run_package
  expect "exit status without the main application" "$launcher_status" 0
  expect_ran "the patches run without it" \
    "x64\\corefix.exe @ Common" "Common\\other.exe @ Common"
  expect "the record written then" \
    "$(reg_get 64 "$warning_record" Warning)" patched
}

# --- Parts ------------------------------------------------------------------

# part NAME: whether this run has the script's part NAME; a test registered
# with PARTS runs one part (E2E_PART), any other runs the whole script. A
# part is an "if part NAME; then ... fi" block, or the rest of the script
# after "part NAME || exit 0".
part() {
  [ -z "${E2E_PART:-}" ] || [ "$E2E_PART" = "$1" ] || return 1
  part_ran=1
}
part_ran=""

# --- Planted DLLs -------------------------------------------------------------

# plant_dlls NAME...: the planted DLL in the package folder as NAME.dll, and
# native-first overrides of NAME for the launcher and load_dll.exe, so that
# Wine's loader looks in the program's folder first, as Windows does for a
# DLL that is not a known DLL. A loaded one leaves NAME.dll.loaded.
plant_dlls() {
  local name program
  for name in "$@"; do
    cp "$PROGRAMS/planted_dll.dll" "$PACKAGE/$name.dll"
    rm -f "$PACKAGE/$name.dll.loaded"
    for program in PatchLauncher.exe load_dll.exe; do
      wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\DllOverrides" \
        /v "$name" /d native,builtin /f >/dev/null
    done
  done
  planted=("$@")
}

# expect_no_planted_dll WHEN: none of the planted DLLs was loaded.
expect_no_planted_dll() {
  local name
  for name in "${planted[@]}"; do
    [ ! -e "$PACKAGE/$name.dll.loaded" ] &&
      pass "the planted $name.dll was not loaded $1" ||
      fail "the planted $name.dll was loaded $1"
  done
}

# expect_planted_dlls_load: the control. A program in the package folder
# that loads each name as system code does loads the planted one, so the
# checks above could have seen it.
expect_planted_dlls_load() {
  local name
  cp "$PROGRAMS/load_dll.exe" "$PACKAGE/load_dll.exe"
  for name in "${planted[@]}"; do
    wine "$PACKAGE/load_dll.exe" "$name.dll" </dev/null || true
    [ -e "$PACKAGE/$name.dll.loaded" ] &&
      pass "the control loads the planted $name.dll" ||
      fail "the control did not load the planted $name.dll"
    rm -f "$PACKAGE/$name.dll.loaded"
  done
  rm -f "$PACKAGE/load_dll.exe"
}
