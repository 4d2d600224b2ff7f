#!/usr/bin/env bash
# The launcher ends a running "NGKesmar.exe" (with exit code 0) and leaves a
# process of another name alone; its own exit status is 0.
. "$(dirname "$0")/lib.sh"

start_standin NGKesmar.exe
main_pid=$standin_pid
start_standin Other.exe
other_pid=$standin_pid

run_launcher
expect "launcher exit status" "$launcher_status" 0

set +e
timeout 10 tail --pid="$main_pid" -f /dev/null
wait "$main_pid"
main_status=$?
set -e
expect "main application ended with the exit code the launcher gave" "$main_status" 0
alive "$other_pid" && pass "other process survives" || fail "other process was ended"

# A second run with the main application gone, and with arguments, which the
# launcher does not read.
run_launcher /x --y z
expect "exit status with arguments and no main application" "$launcher_status" 0
alive "$other_pid" && pass "other process still survives" || fail "other process was ended"
