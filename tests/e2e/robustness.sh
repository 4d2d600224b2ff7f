#!/usr/bin/env bash
# Runs that must end well whatever the patches and the package hold: crashing
# and odd patches, a package path near the 260-unit limit, a folder that
# cannot be listed, a directory link loop. Each ends with status 0 and the
# patches that can run have run once.
. "$(dirname "$0")/lib.sh"
reg_reset

# A crashing patch and patches with large exit statuses do not stop the pass.
# The crash ends its patch at once: Wine would start its debugger to report
# it (WerFault's part on Windows), and on a busy machine one has been seen to
# outlast the run's time limit, which is not what this tests.
for bits in 32 64; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /d no_debugger.exe /f "/reg:$bits" >/dev/null
done
new_package "$WORK/odd"
add_patch x64/a_crash.exe crash
add_patch x64/b_large.exe exit=2147483647
add_patch x64/c_negative.exe exit=-2
add_patch x64/d_last.exe
run_package
expect "exit status after a crash" "$launcher_status" 0
expect_ran "every patch ran once" \
  "x64\\a_crash.exe @ x64" "x64\\b_large.exe @ x64" \
  "x64\\c_negative.exe @ x64" "x64\\d_last.exe @ x64"

# A package whose folder path comes close to 260 units: the folders still
# fit, and the search descends as deep as a sub-folder path fits in 259.
root="$WORK/near"
name_for() { # LENGTH: a folder name that makes the package path that long
  printf 'n%.0s' $(seq $(($1 - 2 - ${#root} - 1))); }
new_package "$root/$(name_for 230)"
pkg_units=$(($(winpath "$PACKAGE" | wc -m) - 1))
expect "package path length" "$pkg_units" 230
add_patch x64/in.exe
# x64\ takes the path to 235 units with its backslashes; a sub-folder of 23
# units ends at 259 with its backslash, one of 24 would not fit.
fits=$(printf 'f%.0s' $(seq 23))
long=$(printf 'g%.0s' $(seq 24))
add_patch "x64/$fits/deep.exe"
add_patch "x64/$long/never.exe"
run_package
expect "exit status near the limit" "$launcher_status" 0
ran_lines=$(ran)
grep -qx "x64\\\\in.exe @ .*" <<<"$ran_lines" && pass "a patch near the limit ran" ||
  fail "x64\\in.exe did not run: $ran_lines"
grep -q "never.exe" <<<"$ran_lines" && fail "a folder past the limit was searched" ||
  pass "a folder past the limit was not searched"
expect "no patch ran twice" "$(sort <<<"$ran_lines" | uniq -d)" ""

# A folder that cannot be listed: Wine runs without root's right to read
# every folder, so the folder's mode bits hold.
new_package "$WORK/locked"
add_patch x64/before.exe
add_patch x64/locked/hidden.exe
add_patch x64/z_after/after.exe
chmod 000 "$PACKAGE/x64/locked"
without=()
if [ "$(id -u)" -eq 0 ]; then
  without=(setpriv --inh-caps=-dac_override,-dac_read_search
    --bounding-set=-dac_override,-dac_read_search)
  "${without[@]}" true 2>/dev/null || without=(unavailable)
fi
if [ "${without[0]:-}" = unavailable ]; then
  echo "skip: root's right to read every folder cannot be dropped here"
else
  # A fresh wineserver, so that it too runs without that right.
  wineserver -k 2>/dev/null || true
  rm -f "$PATCH_LOG_FILE"
  set +e
  timeout 300 "${without[@]}" wine "$PACKAGE/PatchLauncher.exe" </dev/null
  launcher_status=$?
  set -e
  wineserver -k 2>/dev/null || true
  expect "exit status with a folder that cannot be listed" "$launcher_status" 0
  expect_ran "the other folders are searched" \
    "x64\\before.exe @ x64\\z_after" "x64\\z_after\\after.exe @ x64\\z_after"
fi
chmod 755 "$PACKAGE/x64/locked"

# A directory link that loops back to its own folder is not entered;
# the patches beside it run once.
new_package "$WORK/loop"
add_patch x64/only.exe
mkdir -p "$PACKAGE/x64/trap"
ln -s ../trap "$PACKAGE/x64/trap/link-back-to-the-folder-it-is-in"
run_package
expect "exit status with a link loop" "$launcher_status" 0
ran_lines=$(ran)
expect "the patch beside the loop ran once" "$(cut -d' ' -f1 <<<"$ran_lines")" \
  "x64\\only.exe"
