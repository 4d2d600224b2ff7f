#!/usr/bin/env bash
# The launch through the command interpreter under Wine: paths that cmd would
# otherwise break, the choice of the interpreter, failing patches.
. "$(dirname "$0")/lib.sh"
reg_reset

# A folder with blanks, parentheses, &, ^ and letters beyond ASCII: every
# patch runs, and gets its whole path.
new_package "$WORK/Kesmar Patch (1) & ^more é"
add_patch "x64/setup (2).exe" exit=3
add_patch "x64/a&b/日本 patch.exe"
add_patch "Common/corefix.exe"
run_package
expect "exit status" "$launcher_status" 0
expect_ran "paths with special characters" \
  "Common\\corefix.exe @ Common" \
  "x64\\setup (2).exe @ Common" \
  "x64\\a&b\\日本 patch.exe @ Common"
command_line=$(awk -F'\t' '$1 == "ran" { print $4; exit }' "$PATCH_LOG_FILE")
expect "the interpreter runs the quoted path" "$command_line" \
  "\"$(winpath "$PACKAGE")\\Common\\corefix.exe\""

# The interpreter: COMSPEC, or cmd.exe from the system directory when
# COMSPEC is unset, empty, relative or names a missing program. A cmd.exe in
# the current directory is never the interpreter (it is a patch like any
# other there, run through the real one).
new_package "$WORK/comspec"
add_patch x64/first.exe exit=1
add_patch x64/cmd.exe
all=("x64\\cmd.exe @ x64" "x64\\first.exe @ x64")
for change in "COMSPEC=C:\\windows\\system32\\cmd.exe" "-COMSPEC" "COMSPEC=" \
  "COMSPEC=cmd.exe" "COMSPEC=Z:\\nowhere\\cmd.exe"; do
  run_package "$change" "PATH=.;x64;$(winpath "$PACKAGE/x64")"
  expect "exit status with $change" "$launcher_status" 0
  expect_ran "patches run with $change" "${all[@]}"
  as_interpreter=$(awk -F'\t' '$1 == "ran" && $4 ~ /^cmd\.exe \//' "$PATCH_LOG_FILE")
  expect "no planted interpreter with $change" "$as_interpreter" ""
done

# A package with nothing to run.
new_package "$WORK/nothing"
mkdir -p "$PACKAGE/x64/empty" "$PACKAGE/Common"
run_package
expect "exit status with nothing to run" "$launcher_status" 0
expect_ran "nothing ran"
