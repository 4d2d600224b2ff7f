#!/usr/bin/env bash
# Whole runs against Wine's real registry in both views: each add-on patch
# gated by its record, and the main patch's own registry write deciding the
# add-on after it.
. "$(dirname "$0")/lib.sh"

install='SOFTWARE\Dorvik\Kesmar 21'
versions='SOFTWARE\Veltrane\KesmarVersions'
uninstall='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
orbisk1="$uninstall\\{6A3E0F91-2B7D-4C58-9E14-D07B35A1C6E2}"
orbisk2="$uninstall\\{B14C7A02-95E3-4F6B-A8D0-3E9F62C1754B}"
gildmere="$uninstall\\{39D0E6B4-7C21-4A9F-B563-8F2A0D4E91C7}"

new_package "$WORK/pkg"
# The main patch of each edition brings lumbrel_fix.exe's add-on to 21.0.
add_patch x64/corefix.exe "set64=$versions\\Lumbrel\\v21.0|Version|21.0"
add_patch x86/corefix.exe "set32=$versions\\Lumbrel\\v21.0|Version|21.0"
for p in x64/lumbrel_fix.exe x86/lumbrel_fix.exe Common/gildmere_fix.exe \
  Common/orbisk_fix.exe Common/quintelv1_fix.exe \
  Common/saffrel_effects_fix.exe Common/unknown.exe; do
  add_patch "$p"
done
add_patch Common/Lumbrel_Fix.EXE  # lumbrel_fix.exe's rule, by its name

# The 64-bit edition (on 64-bit Windows only).
if [ "$(basename "$WINEPREFIX")" = win64 ] && part x64; then
  reg_reset
  reg_set 64 "$install" 'Install Version' REG_SZ 21.0
  reg_set 64 "$versions\\Lumbrel\\v21.0" Version REG_SZ 20.0
  reg_set 32 "$orbisk1" DisplayVersion REG_SZ 2.0.100
  reg_set 32 "$orbisk2" DisplayVersion REG_SZ 2.0.136
  reg_set 32 "$gildmere" DisplayName REG_SZ 'Gildmere Volumes 1-2'
  reg_set 32 "$gildmere" DisplayVersion REG_SZ 5.0
  reg_set 64 "$versions\\QuintelV1\\v6.0" Version REG_SZ 6.0
  reg_set 32 "$versions\\Saffrel Effects\\v4.0.0" Version REG_SZ 3.0
  run_package
  expect "exit status, 64-bit edition" "$launcher_status" 0
  expect_ran "64-bit edition" \
    "x64\\corefix.exe @ Common" \
    "Common\\orbisk_fix.exe @ Common" \
    "Common\\unknown.exe @ Common"
  expect "the main patch's record" \
    "$(reg_get 64 "$versions\\Lumbrel\\v21.0" Version)" 21.0
fi

# The 32-bit edition: the record in the 32-bit view (the only one on 32-bit
# Windows).
part x86 || exit 0
reg_reset
reg_set 32 "$install" 'Install Version' REG_SZ 21.0
reg_set 32 "$versions\\Lumbrel\\v21.0" Version REG_SZ 20.0
reg_set 32 "$orbisk2" DisplayVersion REG_SZ 2.0.136
reg_set 32 "$gildmere" DisplayName REG_SZ 'Gildmere Volumes 3'
reg_set 32 "$versions\\QuintelV1\\v4.0.0" Version REG_SZ 6.0
reg_set 32 "$versions\\QuintelV1\\v6.0" Version REG_SZ 6.0
reg_set 32 "$versions\\Saffrel Effects\\v4.0.0" Version REG_SZ 4.0.0
run_package
expect "exit status, 32-bit edition" "$launcher_status" 0
expect_ran "32-bit edition" \
  "x86\\corefix.exe @ Common" \
  "Common\\gildmere_fix.exe @ Common" \
  "Common\\quintelv1_fix.exe @ Common" \
  "Common\\unknown.exe @ Common"
expect "the main patch's record" \
  "$(reg_get 32 "$versions\\Lumbrel\\v21.0" Version)" 21.0

# Without the main patch's write, both copies of lumbrel_fix.exe run, each
# gated at its own turn; look-alike versions launch.
rm "$PACKAGE/x86/corefix.exe.cfg"
reg_set 32 "$versions\\Lumbrel\\v21.0" Version REG_SZ '21.0 '
reg_set 32 "$versions\\Saffrel Effects\\v4.0.0" Version REG_SZ '4.0.0 '
run_package
expect_ran "look-alike versions" \
  "x86\\corefix.exe @ Common" \
  "x86\\lumbrel_fix.exe @ Common" \
  "Common\\gildmere_fix.exe @ Common" \
  "Common\\Lumbrel_Fix.EXE @ Common" \
  "Common\\quintelv1_fix.exe @ Common" \
  "Common\\saffrel_effects_fix.exe @ Common" \
  "Common\\unknown.exe @ Common"
reg_reset
