#!/usr/bin/env bash
# The edition folder that the launcher chooses from the install record and
# the WOW64 answer, seen by the patches that run; and a launcher whose path
# does not fit the buffer runs nothing.
. "$(dirname "$0")/lib.sh"

install='SOFTWARE\Dorvik\Kesmar 21'
new_package "$WORK/pkg"
add_patch x64/sixty_four.exe
add_patch x86/thirty_two.exe
add_patch Common/shared.exe
x64=("x64\\sixty_four.exe @ Common" "Common\\shared.exe @ Common")
x86=("x86\\thirty_two.exe @ Common" "Common\\shared.exe @ Common")

# case RECORD_VIEWS EXPECTED...: the record in the given views ("" for none).
case_() {
  local views=$1 view
  shift
  reg_reset
  for view in $views; do reg_set "$view" "$install" 'Install Version' REG_SZ 21.0; done
  run_package
  expect "exit status, record in '$views'" "$launcher_status" 0
  expect_ran "record in '$views'" "$@"
}

if [ "$(basename "$WINEPREFIX")" = win64 ]; then
  case_ "64" "${x64[@]}"
  case_ "32" "${x86[@]}"
  case_ "32 64" "${x64[@]}"
  case_ "" "${x64[@]}"
  # Any type and content counts as a record, the empty text too.
  reg_reset
  reg_set 32 "$install" 'Install Version' REG_DWORD 0
  run_package
  expect_ran "a number as the record" "${x86[@]}"
  reg_reset
  reg_set 32 "$install" 'Install Version' REG_SZ ""
  run_package
  expect_ran "an empty text as the record" "${x86[@]}"
  # A key without the value is no record.
  reg_reset
  reg_set 32 "$install" 'Other' REG_SZ 21.0
  run_package
  expect_ran "the key without the value" "${x64[@]}"
else
  case_ "32" "${x86[@]}"
  case_ "" "${x86[@]}"
fi

# The launcher's folder is its executable's path up to the last backslash,
# while that path fits the 260-unit buffer with its zero: at 259 units it
# does; at 260 GetModuleFileNameW cuts it, and a cut path names no folder.
reg_reset
for length in 259 260; do
  # "Z:" + WORK + "/long/" + the folder + "/PatchLauncher.exe"
  n=$((length - 2 - ${#WORK} - 6 - 18))
  new_package "$WORK/long/$(printf 'p%.0s' $(seq "$n"))"
  # A short name: cmd cannot start a patch whose own path passes 259 units.
  add_patch Common/s.exe
  exe=$(winpath "$PACKAGE/PatchLauncher.exe")
  expect "length of the executable's path" "${#exe}" "$length"
  run_package
  expect "exit status, path of $length units" "$launcher_status" 0
  if [ "$length" -eq 259 ]; then
    expect_ran "path of 259 units" "Common\\s.exe @ Common"
  else
    expect_ran "path of 260 units: nothing runs"
  fi
done
