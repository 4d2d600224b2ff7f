#!/usr/bin/env bash
# The warning box on a real display: with a main application that cannot be
# stopped, the launcher shows the one box, runs nothing, and ends with status
# 0 once the box is dismissed from the keyboard, with no DLL planted beside
# it loaded; a picture of it, caption and all, is kept.
. "$(dirname "$0")/lib.sh"

caption="Veltrane Kesmar 21"
text="Veltrane is still running, please shutdown it manually and then restart the patch."
artifacts=${ARTIFACTS:-$WORK/artifacts}
start_display || { fail "no display could be started"; exit 1; }

# Xvfb has no window manager to draw title bars: Wine's own virtual desktop
# draws them, so the picture shows the box with its caption. The setting
# holds from the next wineserver on, and this prefix is the test's own.
desktops='HKCU\Software\Wine\Explorer'
wine reg add "$desktops" /v Desktop /d Default /f >/dev/null
wine reg add "$desktops\Desktops" /v Default /d 1024x768 /f >/dev/null
wineserver -k 2>/dev/null || true
wineserver -w
reg_reset

warning_setup
# The themed box loads uxtheme.dll, which is no known DLL: a copy planted in
# the package folder must not be the one.
plant_dlls uxtheme

# In the background, since it waits for the box; the time-out ends it should
# the box never be dismissed.
rm -f "$PATCH_LOG_FILE"
timeout 60 wine "$PACKAGE/PatchLauncher.exe" </dev/null &
launcher_pid=$!
started_pids+=("$launcher_pid")

box=""
for i in $(seq 300); do
  box=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1) && [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || { fail "no box appeared"; exit 1; }

# What the box holds, read with Win32 calls inside the prefix.
report=$(wine "$PROGRAMS/inspect_box.exe" "$caption" | tr -d '\r')
echo "$report"
field() { sed -n "s/^$1 //p" <<<"$report"; }
expect "boxes with the caption" "$(field boxes)" 1
expect "it is a dialog" "$(field class)" "#32770"
expect "it has no owner" "$(field owner)" none
expect "the launcher shows it" "$(field process)" PatchLauncher.exe
expect "its text" "$(field text)" "$text"
expect "its buttons" "$(field button)" OK
expect "its icon" "$(field icon)" warning

mkdir -p "$artifacts"
shot="$artifacts/warning_box.png"
if import -window root "$shot"; then
  echo "screenshot: $shot"
else
  fail "no screenshot taken"
fi

expect "no patch ran while the box is up" "$(ran)" ""
expect "the record while the box is up" "$(reg_get 64 "$warning_record" Warning)" untouched

# Dismissed as a user would: the focus on the box, then the Enter key.
timeout 10 xdotool windowfocus --sync "$box" key Return ||
  fail "the key could not be sent to the box"
set +e
wait "$launcher_pid"
launcher_status=$?
set -e
expect "exit status after the box" "$launcher_status" 0
expect_nothing_else "after the box"
expect_no_planted_dll "for the box"
expect_planted_dlls_load

# With the main application gone, the same package runs its patches: the
# checks above could have seen them.
warning_control_run
