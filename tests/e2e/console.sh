#!/usr/bin/env bash
# The launcher's console in each way it is started, on a display where
# consoles have windows: a console shared with the prompt that started it
# stays visible, during the run and after it; a console of its own (as UAC
# and Explorer give it) is hidden; without a console (as a service or a
# scheduler may start it, and as the detached console policy of Windows 11
# 24H2 starts it), its patches get no console window either. Each patch
# records its console's window.
. "$(dirname "$0")/lib.sh"
# The display first: the prefix's processes take the display of the first
# one, and without it no console has a window.
start_display || { fail "no display could be started"; exit 1; }
wineserver -k 2>/dev/null || true
wineserver -w
reg_reset

new_package "$WORK/pkg"
add_patch x64/corefix.exe console
add_patch Common/other.exe console
# A program outside the package that records the prompt's console before
# and after the launcher.
cp "$PROGRAMS/patch.exe" "$WORK/prompt.exe"
echo console >"$WORK/prompt.exe.cfg"

# The console records, one a line: the program's path relative to the
# scratch folder, whether its console has a window, whether it is visible.
consoles() {
  [ -f "$PATCH_LOG_FILE" ] || return 0
  WORKDIR="$(winpath "$WORK")\\" awk -F'\t' '
    $1 == "console" { p = $2; w = ENVIRON["WORKDIR"]
      if (index(p, w) == 1) p = substr(p, length(w) + 1)
      print p " window=" $3 " visible=" $4 }' "$PATCH_LOG_FILE"
}

# expect_consoles DESCRIPTION LINE...: the console records are these lines.
expect_consoles() {
  local what=$1
  shift
  expect_lines "$what" "$(consoles)" "$@"
}

# From an open prompt: the launcher shares the prompt's console, whose
# window the prompt's user goes on using.
printf '%s\r\n' "$(winpath "$WORK/prompt.exe")" \
  "$(winpath "$PACKAGE/PatchLauncher.exe")" \
  "$(winpath "$WORK/prompt.exe")" >"$WORK/prompt.bat"
rm -f "$PATCH_LOG_FILE"
set +e
timeout 120 wine wineconsole cmd /c "$(winpath "$WORK/prompt.bat")" </dev/null
set -e
expect_consoles "a shared console stays visible, after the run too" \
  "prompt.exe window=1 visible=1" \
  "pkg\\x64\\corefix.exe window=1 visible=1" \
  "pkg\\Common\\other.exe window=1 visible=1" \
  "prompt.exe window=1 visible=1"

# A console of its own, as UAC gives the elevated launcher: hidden, and
# the patches share it.
run_package --new-console
expect "exit status with a console of its own" "$launcher_status" 0
expect_consoles "a console of its own is hidden" \
  "pkg\\x64\\corefix.exe window=1 visible=0" \
  "pkg\\Common\\other.exe window=1 visible=0"

# No console at all: each interpreter would get a new, visible console
# window for as long as its patch runs.
run_package --detached
expect "exit status without a console" "$launcher_status" 0
expect_consoles "without a console no patch gets a console window" \
  "pkg\\x64\\corefix.exe window=0 visible=0" \
  "pkg\\Common\\other.exe window=0 visible=0"
expect_ran "every patch ran without a console" \
  "x64\\corefix.exe @ Common" "Common\\other.exe @ Common"
