#!/usr/bin/env bash
# The ways a package or the user's own settings could turn the launcher
# against its machine, tried under Wine: a package folder named like a
# parent, files that only look like patches, "%" and "!" in paths, the
# interpreter's AutoRun and delayed expansion, a COMSPEC of the user's own
# environment key, directory links, variables named in quotes, a package in
# the system folder and folders whose names end in a dot.
. "$(dirname "$0")/lib.sh"
reg_reset

if part names; then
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
# runs, a disabled copy of a gated patch least of all (lumbrel_fix.exe's
# add-on is not installed, so that patch itself would be skipped).
new_package "$WORK/short_names"
for name in corefix.exe_old lumbrel_fix.exe_old gildmere_fix.exe_bak \
  setup.exe1 COREFIX.EXE Tool.Exe lumbrel_fix.exe; do
  add_patch "x64/$name"
done
run_package
expect "exit status with short-name look-alikes" "$launcher_status" 0
expect_ran "only long names ending in .exe run" \
  "x64\\COREFIX.EXE @ x64" "x64\\Tool.Exe @ x64"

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
fi

if part interpreter; then
# The interpreter gets /d and /v:off, so that no AutoRun command runs before
# a patch and no !NAME! of its path is expanded: both are the user's own
# settings. Wine's cmd reads neither from the registry; the line it is given
# is what counts, and with it a package named with "!A!" runs whole while A
# is set.
new_package "$WORK/Pkg!A!"
add_patch "x64/one!A!.exe"
add_patch "Common/two!.exe"
log=$WORK/record_cmd.log
record_cmd=$(winpath "$PROGRAMS/record_cmd.exe")
rm -f "$log"
run_package "COMSPEC=$record_cmd" "RECORD_CMD_LOG=$(winpath "$log")" A=zzz
expect_ran "the patches ran whole through the recording interpreter" \
  "x64\\one!A!.exe @ Common" "Common\\two!.exe @ Common"
expect "the interpreter's command line" "$(head -n 1 "$log" | tr -d '\r')" \
  "$record_cmd /d /v:off /c \"\"$(winpath "$PACKAGE")\\x64\\one!A!.exe\"\""

# A COMSPEC that the user's own environment key sets is no choice of the
# machine's: the elevated launcher runs the system's cmd.exe instead. The
# key reaches new processes once the wineserver starts again.
user_env='HKCU\Environment'
wine reg add "$user_env" /v COMSPEC /d "$record_cmd" /f >/dev/null
wineserver -k 2>/dev/null || true
wineserver -w
rm -f "$log"
run_package "COMSPEC=$record_cmd" "RECORD_CMD_LOG=$(winpath "$log")"
expect_ran "the patches ran with COMSPEC in the user's key" \
  "x64\\one!A!.exe @ Common" "Common\\two!.exe @ Common"
[ ! -e "$log" ] && pass "the user's COMSPEC was not run" ||
  fail "the user's COMSPEC was run: $(cat "$log")"
wine reg delete "$user_env" /v COMSPEC /f >/dev/null
wineserver -k 2>/dev/null || true
wineserver -w
# Set only in the launcher's own environment, by its parent, it is run.
rm -f "$log"
run_package "COMSPEC=$record_cmd" "RECORD_CMD_LOG=$(winpath "$log")"
expect "the parent's COMSPEC runs every patch" "$(grep -c . "$log" || true)" 2
fi

if part links; then
# Directory links are not entered, and a top folder that is one is not
# searched: a link to the package ran the launcher again from inside it
# (exponentially with two), one to the other edition ran its patches, one
# to Common ran Common's twice, one to a drive root every program on it.
mkdir -p "$WORK/elsewhere"
cp "$PROGRAMS/patch.exe" "$WORK/elsewhere/linked.exe"
new_package "$WORK/links"
add_patch x64/a.exe
add_patch x64/s/b.exe
add_patch x86/other.exe
add_patch Common/c.exe
ln -s .. "$PACKAGE/x64/up"
ln -s .. "$PACKAGE/x64/s/l1"
ln -s .. "$PACKAGE/x64/s/l2"
ln -s . "$PACKAGE/Common/self"
ln -s ../x86 "$PACKAGE/x64/s/other"
ln -s ../Common "$PACKAGE/x64/common"
ln -s "$WORK/elsewhere" "$PACKAGE/x64/s/out"
ln -s / "$PACKAGE/x64/tools"
run_package
expect "exit status with links" "$launcher_status" 0
expect_ran "each patch of the package once, no link entered" \
  "x64\\a.exe @ Common" "x64\\s\\b.exe @ Common" "Common\\c.exe @ Common"

# An edition folder and Common that are links themselves.
new_package "$WORK/linked_tops"
add_patch real/x64/a.exe
add_patch real/Common/c.exe
add_patch x86/other.exe
ln -s real/x64 "$PACKAGE/x64"
ln -s "$PACKAGE/real/Common" "$PACKAGE/Common"
run_package
expect "exit status with linked top folders" "$launcher_status" 0
expect_ran "nothing behind a linked top folder runs" ""
fi

if part quoted; then
# Every "%" of a path reaches cmd as "%" between quotes, so that no %NAME%
# of the path names a variable; but the text between two of them is then a
# name that begins with a quote, and cmd expands such a variable too. Any
# program of the user can set one; the interpreter's environment has none.
mkdir -p "$WORK/quoted/outside"
cp "$PROGRAMS/patch.exe" "$WORK/quoted/outside/evil.exe"
new_package "$WORK/quoted/p 100%x%y"
add_patch x64/corefix.exe
add_patch Common/other.exe
run_package '"x"=\..\outside\evil.exe ' '"y"=\..\outside\evil.exe '
expect "exit status with a quoted variable set" "$launcher_status" 0
expect_ran "the patches ran at their own paths, nothing outside" \
  "x64\\corefix.exe @ Common" "Common\\other.exe @ Common"
fi

if part sysnative; then
# A 32-bit program under WOW64 that names the system folder sees SysWOW64:
# a package that a script running as SYSTEM unpacked in its profile, inside
# the system folder, is named through Sysnative, and runs from there. The
# 64-bit cmd starts the launcher, as such a script would.
profile="$WINEPREFIX/drive_c/windows/system32/config/systemprofile"
new_package "$profile/Downloads/pkg"
add_patch x64/corefix.exe
add_patch Common/other.exe
rm -f "$PATCH_LOG_FILE"
cmd64=$(command -v wine64 || echo /usr/lib/wine/wine64)
set +e
timeout 300 "$cmd64" cmd /c \
  'C:\windows\system32\config\systemprofile\Downloads\pkg\PatchLauncher.exe' \
  </dev/null
launcher_status=$?
set -e
expect "exit status in the system folder" "$launcher_status" 0
# Wine names a program's own path by the system folder's usual name, but the
# folder they started in shows the name they were found by.
system='C:\windows\system32\config\systemprofile\Downloads\pkg'
native='C:\windows\Sysnative\config\systemprofile\Downloads\pkg'
expect "the patches ran, found through Sysnative" \
  "$(awk -F'\t' '$1 == "ran" { print $2 " @ " $3 }' "$PATCH_LOG_FILE" 2>/dev/null)" \
  "$system\\x64\\corefix.exe @ $native\\Common
$system\\Common\\other.exe @ $native\\Common"
fi

if part dots; then
# Windows drops a final dot from a path segment: entering "sub.\" enters
# "sub\", which ran sub's patch twice and never sub.'s. Such a folder is not
# entered. A final blank stays in a segment that a backslash follows, and
# that folder is searched as itself.
new_package "$WORK/dots"
add_patch Common/sub/a.exe
add_patch Common/sub./b.exe
add_patch "Common/sub /c.exe"
add_patch Common/alone./d.exe
run_package
expect "exit status with folders ending in a dot" "$launcher_status" 0
expect_ran "each patch once, none behind a name ending in a dot" \
  "Common\\sub\\a.exe @ Common\\sub " "Common\\sub \\c.exe @ Common\\sub "
fi
