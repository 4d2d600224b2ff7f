#!/usr/bin/env bash
# The order in which the patches run and the directory they start in, with
# Wine's real directory search: main patches first, then depth first in
# listing order; every kind of name and file, and directory links.
. "$(dirname "$0")/lib.sh"
reg_reset

# The example layout: found x64\one, x64\corefix, x64\s1\two, x64\s1\corefix,
# x64\s2\three, Common\corefix, Common\four.
new_package "$WORK/example"
for p in x64/one.exe x64/corefix.exe x64/s1/two.exe x64/s1/corefix.exe \
  x64/s2/three.exe Common/corefix.exe Common/four.exe; do
  add_patch "$p"
done
run_package
expect "exit status" "$launcher_status" 0
expect_ran "the example order" \
  "Common\\corefix.exe @ Common" \
  "x64\\s1\\corefix.exe @ Common" \
  "x64\\corefix.exe @ Common" \
  "x64\\one.exe @ Common" \
  "x64\\s1\\two.exe @ Common" \
  "x64\\s2\\three.exe @ Common" \
  "Common\\four.exe @ Common"

# Wine lists a folder sorted by name with case folded, whatever the order
# the files were made in; "." and ".." come first.
new_package "$WORK/names"
for p in zeta.exe Beta.exe alpha.exe _under.exe 10.exe 9.exe \
  "Émile.exe" "émile2.exe" "日本語.exe" "𝄞clef.exe" corefix2.exe \
  .hidden.exe readonly.exe; do
  add_patch "x64/$p"
done
chmod a-w "$PACKAGE/x64/readonly.exe"
add_patch x64/b/CoreFix.Exe
add_patch x64/a/COREFIX.EXE
add_patch x64/tools.exe/inner.exe
add_patch x64/.hidden_folder/in_hidden.exe
mkdir -p "$WORK/elsewhere/deeper"
cp "$PROGRAMS/patch.exe" "$WORK/elsewhere/deeper/linked.exe"
# A directory link is not entered.
ln -s "$WORK/elsewhere" "$PACKAGE/x64/link"
mkdir -p "$PACKAGE/x64/only/dots" "$PACKAGE/Common/Last one/x"
add_patch Common/other.txt
run_package
expect "exit status" "$launcher_status" 0
expect_ran "names, kinds of files, links and the listing order" \
  "x64\\b\\CoreFix.Exe @ Common\\Last one\\x" \
  "x64\\a\\COREFIX.EXE @ Common\\Last one\\x" \
  "x64\\.hidden.exe @ Common\\Last one\\x" \
  "x64\\10.exe @ Common\\Last one\\x" \
  "x64\\9.exe @ Common\\Last one\\x" \
  "x64\\alpha.exe @ Common\\Last one\\x" \
  "x64\\Beta.exe @ Common\\Last one\\x" \
  "x64\\corefix2.exe @ Common\\Last one\\x" \
  "x64\\readonly.exe @ Common\\Last one\\x" \
  "x64\\zeta.exe @ Common\\Last one\\x" \
  "x64\\_under.exe @ Common\\Last one\\x" \
  "x64\\Émile.exe @ Common\\Last one\\x" \
  "x64\\émile2.exe @ Common\\Last one\\x" \
  "x64\\日本語.exe @ Common\\Last one\\x" \
  "x64\\𝄞clef.exe @ Common\\Last one\\x" \
  "x64\\.hidden_folder\\in_hidden.exe @ Common\\Last one\\x" \
  "x64\\tools.exe\\inner.exe @ Common\\Last one\\x"

# A missing Common folder: the patches start in the edition folder entered
# last; both missing: nothing runs.
new_package "$WORK/no_common"
add_patch x64/first.exe
add_patch x64/sub/deep/last.exe
run_package
expect_ran "no Common folder" \
  "x64\\first.exe @ x64\\sub\\deep" "x64\\sub\\deep\\last.exe @ x64\\sub\\deep"
new_package "$WORK/empty"
add_patch not_in_a_patch_folder.exe
add_patch x86/other_edition.exe
run_package
expect "exit status with nothing to run" "$launcher_status" 0
expect_ran "nothing to run"
