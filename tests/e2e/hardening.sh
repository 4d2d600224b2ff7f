#!/usr/bin/env bash
# The ways a package could turn the launcher against its machine, tried
# under Wine: a package folder named like a parent, files that only look
# like patches, the interpreter's AutoRun, "%" in paths, and directory links
# that loop.
. "$(dirname "$0")/lib.sh"
reg_reset

# A package folder whose name begins with "..": read as "one level up" it
# would make the folder above the package its own, and run what lies there.
for where in "..pkg" "outer/..pkg"; do
  above=$WORK/$(dirname "$where")
  for folder in x64 Common; do
    mkdir -p "$above/$folder"
    cp "$PROGRAMS/patch.exe" "$above/$folder/planted.exe"
  done
  new_package "$WORK/$where"
  add_patch x64/own.exe
  add_patch Common/shared.exe
  run_package
  expect "exit status in $where" "$launcher_status" 0
  expect_ran "only the package's own patches in $where" \
    "x64\\own.exe @ Common" "Common\\shared.exe @ Common"
done

# Names that "*.exe" also finds through their 8.3 short names: none of them
# runs, a disabled copy of a gated patch least of all (no content add-on is
# installed, so its own patch would be skipped).
new_package "$WORK/short_names"
for name in corefix.exe_old lumbrel_fix.exe_old gildmere_fix.exe_bak \
  setup.exe1 COREFIX.EXE Tool.Exe lumbrel_fix.exe; do
  add_patch "x64/$name"
done
run_package
expect "exit status with short-name look-alikes" "$launcher_status" 0
expect_ran "only long names ending in .exe run" \
  "x64\\COREFIX.EXE @ x64" "x64\\Tool.Exe @ x64"

# The interpreter gets /d, so that no AutoRun command runs before a patch.
# Wine's cmd ignores AutoRun; the line it is given is what counts.
new_package "$WORK/autorun"
add_patch x64/one.exe
log=$WORK/record_cmd.log
rm -f "$log"
run_package "COMSPEC=$(winpath "$PROGRAMS/record_cmd.exe")" \
  "RECORD_CMD_LOG=$(winpath "$log")"
expect_ran "the patch ran through the recording interpreter" "x64\\one.exe @ x64"
expect "the interpreter's command line" "$(tr -d '\r' <"$log")" \
  "$(winpath "$PROGRAMS/record_cmd.exe") /d /c \"\"$(winpath "$PACKAGE")\\x64\\one.exe\"\""

# "%" in folder and file names, beside ( ) & ^ and blanks: cmd would expand
# %PATH% inside the quotes; every patch runs, from its whole path.
new_package "$WORK/Patch %PATH% 100% (1) & ^x"
add_patch "x64/a%NOT_SET%b.exe"
add_patch "x64/%PATH%/(c)&%%d^.exe"
add_patch "Common/50%.exe"
run_package
expect "exit status with % in the paths" "$launcher_status" 0
expect_ran "every patch with % ran" \
  "x64\\a%NOT_SET%b.exe @ Common" "x64\\%PATH%\\(c)&%%d^.exe @ Common" \
  "Common\\50%.exe @ Common"

# Directory links: one and two links back to an ancestor are not entered
# (two made the scan exponential: it never ended), and a link to a folder
# elsewhere is followed.
mkdir -p "$WORK/elsewhere"
cp "$PROGRAMS/patch.exe" "$WORK/elsewhere/linked.exe"
for links in "l1" "l1 l2"; do
  new_package "$WORK/loops_${links// /_}"
  add_patch x64/a.exe
  add_patch x64/s/b.exe
  for l in $links; do ln -s .. "$PACKAGE/x64/s/$l"; done
  ln -s "$WORK/elsewhere" "$PACKAGE/x64/s/out"
  run_package
  expect "exit status with links $links" "$launcher_status" 0
  expect_ran "each patch once with links $links" \
    "x64\\a.exe @ x64\\s\\out" "x64\\s\\b.exe @ x64\\s\\out" \
    "x64\\s\\out\\linked.exe @ x64\\s\\out"
done
