#!/usr/bin/env bash
# The warning path as a deployment service starts the launcher: on a window
# station that no user sees, where a message box would wait for ever. The
# launcher sends the warning to the console's user instead (a stub in Wine),
# ends at once with status 0 and runs nothing; wtsapi32.dll, which it loads
# for that, comes from the system folder, not from a planted copy beside it.
. "$(dirname "$0")/lib.sh"

reg_reset
warning_setup
plant_dlls wtsapi32 uxtheme

# The control first: on that window station a box does not return.
cp "$PROGRAMS/show_box.exe" "$WORK/show_box.exe"
expect "a message box there waits" \
  "$(wine "$PROGRAMS/service_station.exe" 10 "$(winpath "$WORK/show_box.exe")" |
    tr -d '\r')" "still running"

rm -f "$PATCH_LOG_FILE"
expect "the launcher ends there with status 0" \
  "$(wine "$PROGRAMS/service_station.exe" 120 \
    "$(winpath "$PACKAGE/PatchLauncher.exe")" </dev/null | tr -d '\r')" "exit 0"
expect_nothing_else "after the run on the service's window station"
expect_no_planted_dll "on the service's window station"
expect_planted_dlls_load

warning_control_run
