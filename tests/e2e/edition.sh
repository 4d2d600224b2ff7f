#!/usr/bin/env bash
# The edition folder that the launcher chooses from the install record and
# the WOW64 answer, seen by the patches that run; and a launcher whose path
# is too long to form its folder runs nothing.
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

# The executable's path takes "..\" within 260 units up to 255 units.
reg_reset
for length in 255 256; do
  # "Z:" + WORK + "/long/" + the folder + "/PatchLauncher.exe"
  n=$((length - 2 - ${#WORK} - 6 - 18))
  new_package "$WORK/long/$(printf 'p%.0s' $(seq "$n"))"
  add_patch Common/shared.exe
  exe=$(winpath "$PACKAGE/PatchLauncher.exe")
  expect "length of the executable's path" "${#exe}" "$length"
  run_package
  expect "exit status, path of $length units" "$launcher_status" 0
  if [ "$length" -eq 255 ]; then
    expect_ran "path of 255 units" "Common\\shared.exe @ Common"
  else
    expect_ran "path of 256 units: nothing runs"
  fi
done
