#!/usr/bin/env bash
# The warning path without a display: the box cannot be shown and returns at
# once, and the launcher still runs nothing and ends with status 0, leaving
# the main application that it could not stop running.
. "$(dirname "$0")/lib.sh"

reg_reset
warning_setup

# Wine's relay trace names every call into a system library with the process
# that makes it and the address it returns to; the calls of the launcher's
# process that return into its image are the launcher's own.
trace="$WORK/relay.log"
rm -f "$PATCH_LOG_FILE"
set +e
WINEDEBUG=-all,+pid,+relay,+loaddll timeout 60 wine "$PACKAGE/PatchLauncher.exe" \
  </dev/null 2>"$trace"
launcher_status=$?
set -e
expect "exit status" "$launcher_status" 0
expect_nothing_else "after the run"

# The image spans SizeOfImage (80 bytes into the PE header, which the 32-bit
# value at offset 60 locates) from where Wine loaded it.
loaded=$(grep -a -m1 'loaddll:.*PatchLauncher\.exe" at ' "$trace" || true)
base=${loaded##* at } base=${base%%:*}
pe=$(od -An -tu4 -j60 -N4 "$PATCHLAUNCHER_EXE")
size=$(od -An -tu4 -j$((pe + 80)) -N4 "$PATCHLAUNCHER_EXE")
calls=$(PID=${loaded%%:*} BASE=$base SIZE=$size awk '
  function hex(s, n, i) {
    for (i = 1; i <= length(s); i++)
      n = n * 16 + index("0123456789abcdef", substr(tolower(s), i, 1)) - 1
    return n
  }
  BEGIN { pid = ENVIRON["PID"]; lo = hex(ENVIRON["BASE"]); hi = lo + ENVIRON["SIZE"] }
  index($0, pid ":") == 1 && /:(Call|Ret) / && match($0, / ret=[0-9a-f]+$/) {
    at = hex(substr($0, RSTART + 5))
    if (lo > 0 && at >= lo && at < hi) {
      sub(/^[0-9a-f]+:[0-9a-f]+:/, ""); sub(/ ret=[0-9a-f]+$/, ""); print
    }
  }' "$trace")
rm -f "$trace"  # tens of megabytes, most of it the desktop process's

# Pointers are left out of the box's arguments, their texts kept.
box_calls=$(grep '^Call user32\.MessageBoxW(' <<<"$calls" |
  sed 's/[0-9a-f]\{8\} L"/L"/g' || true)
expect "the one box asked for" "$box_calls" \
  'Call user32.MessageBoxW(00000000,L"Veltrane is still running, please shutdown it manually and then restart the patch.",L"Veltrane Kesmar 21",00000030)'
expect "the box returned at once, not shown" \
  "$(grep '^Ret  user32\.MessageBoxW(' <<<"$calls" || true)" \
  "Ret  user32.MessageBoxW() retval=ffffffff"
expect "the main application denied the access to end it" \
  "$(grep -A1 '^Call KERNEL32\.OpenProcess(00100001,00000000,' <<<"$calls" |
    sed -n 's/^Ret  KERNEL32\.OpenProcess() //p')" "retval=00000000"
# Before the stop the launcher waits for any other run (the one wait on its
# mutex); from the stop on, nothing but the warning.
expect "the wait for another run, before the stop" \
  "$(sed -n '/^Call KERNEL32\.OpenProcess(00100001,/q;/^Call [^.]*\.WaitFor/p' <<<"$calls" |
    sed 's/(.*//')" "Call KERNEL32.WaitForSingleObject"
expect "no registry read, search, directory change or launch" \
  "$(sed -n '/^Call KERNEL32\.OpenProcess(00100001,/,$p' <<<"$calls" |
    grep -E '^Call [^.]+\.(Reg|FindFirstFile|FindNextFile|SetCurrentDirectory|CreateProcess|Terminate|WaitFor)' || true)" ""
expect "no registry read before the stop either" \
  "$(grep -E '^Call [^.]+\.Reg' <<<"$calls" || true)" ""

# With the main application gone, the same package runs its patches: the
# checks above could have seen them.
warning_control_run
