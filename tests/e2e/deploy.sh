#!/usr/bin/env bash
# PatchDeploy.exe under Wine, as a deployment engine runs it: the package's
# launcher in a job of its own, each patch's exit code in its CMTrace log,
# and its answer in Windows Installer's codes, as a Linux parent gets it
# (the low byte) and as a Windows parent reads it whole.
. "$(dirname "$0")/lib.sh"
reg_reset
reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
deploy_exe=$(dirname "$PATCHLAUNCHER_EXE")/PatchDeploy.exe
default_log="$WINEPREFIX/drive_c/windows/logs/Software/VeltraneKesmar21-Patch.log"

# deploy_package DIR: a new package at DIR with PatchDeploy.exe beside its
# launcher.
deploy_package() {
  new_package "$1"
  cp "$deploy_exe" "$PACKAGE/PatchDeploy.exe"
}

# run_deploy [ARGS...]: PatchDeploy.exe from the package folder with --json,
# its document in $WORK/deploy.json, its standard error in
# $WORK/deploy.err, the Unix status in deploy_status and the whole code of
# the document in deploy_code. The default log starts empty.
run_deploy() {
  rm -f "$PATCH_LOG_FILE" "$default_log"
  set +e
  timeout 300 wine "$PACKAGE/PatchDeploy.exe" --json "$@" </dev/null \
    >"$WORK/deploy.json" 2>"$WORK/deploy.err"
  deploy_status=$?
  set -e
  deploy_code=$(/usr/bin/python3 -c '
import json, sys
print(json.load(open(sys.argv[1], encoding="utf-8"))["exit_code"])
' "$WORK/deploy.json" 2>/dev/null || echo none)
  # Refused before it runs, it writes no document: the status alone tells.
  [ "$deploy_code" = none ] || [ "$((deploy_code % 256))" -eq "$deploy_status" ] ||
    fail "exit status $deploy_status for the code $deploy_code: $(cat "$WORK/deploy.err")"
}

# The patches of the document: "PATH ran CODE" or "PATH not run".
deploy_patches() {
  /usr/bin/python3 -c '
import json, sys
for p in json.load(open(sys.argv[1], encoding="utf-8"))["patches"]:
    print(p["path"], "ran", p["exit_code"] if p["ran"] else "not run")
' "$WORK/deploy.json" | sed 's/ ran not run$/ not run/'
}

# expect_cmtrace LOG: every line of the log is CMTrace's, UTF-8 after a
# byte order mark, ended by CR LF.
expect_cmtrace() {
  local log=$1 line re
  re='^<!\[LOG\[.*\]LOG\]!><time="[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{3}" date="[0-9]{1,2}-[0-9]{1,2}-[0-9]{4}" component="PatchDeploy" context="" type="[123]" thread="[0-9]+" file="">'$'\r''$'
  [ -s "$log" ] || { fail "no log at $log"; return; }
  [ "$(head -c 3 "$log" | od -An -tx1 | tr -d ' ')" = efbbbf ] &&
    pass "the log starts with UTF-8's byte order mark" ||
    fail "the log does not start with a byte order mark"
  iconv -f UTF-8 -t UTF-8 "$log" >/dev/null && pass "the log is UTF-8" ||
    fail "the log is not UTF-8"
  local bad
  bad=$(tail -c +4 "$log" | grep -Evc "$re" || true)
  expect "lines of the log not in CMTrace's format" "$bad" 0
}

# logged PATTERN TYPE: a line of the default log whose message matches
# PATTERN (grep -E) has CMTrace type TYPE.
logged() {
  sed '1s/^\xEF\xBB\xBF//' "$default_log" |
    grep -Eq "^<!\[LOG\[$1\]LOG\]!><.* type=\"$2\""
}

if part codes; then
  # The Done means: patches that end with 0, 3010 and 5 (or 1603): 1603,
  # the log naming the patch and 5, and the patch and 3010.
  deploy_package "$WORK/pkg"
  add_patch x64/corefix.exe
  add_patch Common/restart.exe exit=3010
  add_patch Common/zfail.exe exit=5
  run_deploy
  expect "0, 3010 and 5" "$deploy_code" 1603
  expect_lines "each patch with its exit code" "$(deploy_patches)" \
    'x64\corefix.exe ran 0' 'Common\restart.exe ran 3010' 'Common\zfail.exe ran 5'
  logged 'Common\\zfail\.exe ended with 5 after [^]]*' 3 &&
    pass "the log names the patch and 5, a failure" ||
    fail "the log: $(cat "$default_log")"
  logged 'Common\\restart\.exe ended with 3010 after [^]]*' 2 &&
    pass "the log names the patch and 3010" || fail "the log: $(cat "$default_log")"
  logged 'PatchDeploy answers 1603: the package did not take' 3 &&
    pass "the log gives the answer" || fail "the log: $(cat "$default_log")"
  expect_cmtrace "$default_log"

  add_patch Common/zfail.exe exit=1603
  run_deploy
  expect "0, 3010 and 1603" "$deploy_code" 1603

  # 0 and 3010: it took, and Windows must restart.
  rm "$PACKAGE/Common/zfail.exe" "$PACKAGE/Common/zfail.exe.cfg"
  run_deploy
  expect "0 and 3010" "$deploy_code" 3010
  expect_lines "both ran" "$(deploy_patches)" \
    'x64\corefix.exe ran 0' 'Common\restart.exe ran 3010'

  # Every record in place and every patch ending with 0: 0. The main patch
  # writes the record of the --expect file, the add-on's patch its own.
  lumbrel=$("$GATE_FACT" key lumbrel_fix.exe x64)
  lumbrel_value=$("$GATE_FACT" value lumbrel_fix.exe x64)
  lumbrel_brings=$("$GATE_FACT" skip lumbrel_fix.exe x64)
  deploy_package "$WORK/pkg"
  add_patch x64/corefix.exe 'set64=SOFTWARE\Dorvik\Kesmar 21|Patched|21.1'
  add_patch x64/lumbrel_fix.exe "set64=$lumbrel|$lumbrel_value|$lumbrel_brings"
  reg_set 64 "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\r\n"Patched"="21.1"\r\n' |
    iconv -f UTF-8 -t UTF-16 >"$PACKAGE/expected.txt"
  run_deploy --expect "$(winpath "$PACKAGE/expected.txt")"
  expect "every record in place, every patch 0" "$deploy_code" 0
  expect_lines "both ran" "$(deploy_patches)" \
    'x64\corefix.exe ran 0' 'x64\lumbrel_fix.exe ran 0'
  logged 'PatchDeploy answers 0: the package took' 1 &&
    pass "the log says it took" || fail "the log: $(cat "$default_log")"
  expect_cmtrace "$default_log"

  # Run again: the add-on's patch is skipped, with its gate's reason.
  run_deploy --expect "$(winpath "$PACKAGE/expected.txt")"
  expect "a second run" "$deploy_code" 0
  expect_lines "the add-on's patch skipped" "$(deploy_patches)" \
    'x64\corefix.exe ran 0' 'x64\lumbrel_fix.exe not run'
  logged 'x64\\lumbrel_fix\.exe not run: Version is [^]]*' 1 &&
    pass "the log says why it was skipped" || fail "the log: $(cat "$default_log")"
fi

if part child; then
  # A patch that hands its work to a child and ends: the launcher waits for
  # the child, and the log names it with its exit code.
  deploy_package "$WORK/pkg"
  mkdir -p "$WORK/apps"
  cp "$PROGRAMS/patch.exe" "$WORK/apps/setup.exe"
  printf 'sleep=1500\nexit=7\n' >"$WORK/apps/setup.exe.cfg"
  add_patch x64/corefix.exe "spawn=\"$(winpath "$WORK/apps/setup.exe")\""
  run_deploy
  expect "a patch whose child ends with 7" "$deploy_code" 0
  # The launcher ended after the child, whose end ended its wait.
  read -r waited_for waited_ms after_child < <(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
p = d["patches"][0]
by_id = {q["process_id"]: q for q in d["processes"]}
child = by_id[p["waited_for"][0]] if p["waited_for"] else None
print(",".join(by_id[i]["image"].split("\\")[-1] for i in p["waited_for"]),
      p["waited_after_ms"],
      child is not None and d["launcher"]["ended_at"] >= child["ended_at"])
' "$WORK/deploy.json")
  expect "the launcher waited for the child" "$waited_for" setup.exe
  [ "$waited_ms" -gt 0 ] && [ "$after_child" = True ] &&
    pass "until it ended ($waited_ms ms)" ||
    fail "it waited $waited_ms ms, ending after the child: $after_child"
  logged 'x64\\corefix\.exe: setup\.exe \(process [0-9]+\), started by corefix\.exe \(process [0-9]+\) ended with 7' 1 &&
    pass "the log names the child and its exit code" ||
    fail "the log: $(cat "$default_log")"
  logged 'the launcher waited [^]]* after x64\\corefix\.exe for what it left running: setup\.exe[^]]*' 1 &&
    pass "the log says what the launcher waited for" ||
    fail "the log: $(cat "$default_log")"
fi

if part warning; then
  # The main application cannot be stopped: the launcher shows its warning
  # and runs nothing, and the answer is 1618 (the engine tries again).
  deploy_package "$WORK/pkg"
  add_patch x64/corefix.exe
  start_standin NGKesmar.exe unstoppable.exe
  run_deploy
  expect "the main application cannot be stopped" "$deploy_code" 1618
  expect "no patch ran" "$(ran)" ""
  expect "the main application" "$(/usr/bin/python3 -c '
import json, sys
print(json.load(open(sys.argv[1], encoding="utf-8"))["main_application"])
' "$WORK/deploy.json")" warning_shown
  logged 'NGKesmar\.exe could not be stopped: the launcher showed its warning and ran no patch' 2 &&
    pass "the log says so" || fail "the log: $(cat "$default_log")"
  alive "$standin_pid" && pass "the main application still runs" ||
    fail "the main application was ended"
fi

if part parent; then
  # The whole code as a Windows parent reads it: a .cmd file that runs
  # PatchDeploy.exe and echoes %errorlevel%, as an engine's command does.
  deploy_package "$WORK/pkg"
  add_patch x64/corefix.exe exit=3010
  printf '@echo off\r\n"%s"\r\necho code=%%errorlevel%%\r\n' \
    "$(winpath "$PACKAGE/PatchDeploy.exe")" >"$WORK/install.cmd"
  windows_code() {
    timeout 300 wine cmd /c "$(winpath "$WORK/install.cmd")" </dev/null 2>/dev/null |
      tr -d '\r' | sed -n 's/^code=//p'
  }
  expect "3010 as a Windows parent reads it" "$(windows_code)" 3010
  add_patch Common/fail.exe exit=5
  expect "1603 as a Windows parent reads it" "$(windows_code)" 1603
fi

if part log; then
  deploy_package "$WORK/pkg"
  add_patch x64/corefix.exe
  # A folder that anyone may write is refused, and nothing runs.
  open_dir="$WINEPREFIX/drive_c/users/Public/open"
  mkdir -p "$open_dir"
  chmod 777 "$open_dir"
  run_deploy --log 'C:\users\Public\open\deploy.log'
  expect "a log where anyone may write" "$deploy_code" none
  expect "its status: 1639, low byte" "$deploy_status" $((1639 % 256))
  grep -q 'the log is refused' "$WORK/deploy.err" && pass "it says why" ||
    fail "it says: $(cat "$WORK/deploy.err")"
  expect "nothing ran" "$(ran)" ""
  [ ! -e "$open_dir/deploy.log" ] && pass "no log there" || fail "a log was written"
  # A folder that is not there is made for the administrators, and holds
  # the log.
  run_deploy --log 'C:\PatchLogs\deploy.log'
  expect "a log in a folder made for it" "$deploy_code" 0
  expect_cmtrace "$WINEPREFIX/drive_c/PatchLogs/deploy.log"
  [ ! -e "$default_log" ] && pass "nothing in the default log" ||
    fail "the default log was written too"
fi
