#!/usr/bin/env bash
# What the launcher waits for under Wine: what a patch left running in its
# job (in a caller's job too), another installation's hold on Windows
# Installer, before each gate, and another run; and what it does not wait
# for: a mutex that a user's program made, and the run that a launcher
# inside a patch is part of. And what a patch leaves once the wait for its
# job has run out: the job's name stays with that work, for the verify step.
. "$(dirname "$0")/lib.sh"
reg_reset
reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
lumbrel=$("$GATE_FACT" key lumbrel_fix.exe x64)
lumbrel_value=$("$GATE_FACT" value lumbrel_fix.exe x64)
lumbrel_skips=$("$GATE_FACT" skip lumbrel_fix.exe x64)

# helper NAME [INSTRUCTION]...: a program outside the package that a patch
# starts, a sample patch with its own instructions; its path in helper_path.
helper() {
  local name=$1
  shift
  mkdir -p "$WORK/apps"
  cp "$PROGRAMS/patch.exe" "$WORK/apps/$name"
  printf '%s\n' "$@" >"$WORK/apps/$name.cfg"
  helper_path=$(winpath "$WORK/apps/$name")
}

# hold_mutex NAME MS [SDDL]: another program takes the mutex NAME (with
# the security descriptor SDDL, which may name its owner) and holds it for
# MS ms from when this returns.
hold_mutex() {
  local ready="$WORK/mutex.ready"
  rm -f "$ready"
  wine "$PROGRAMS/hold_mutex.exe" "$1" "$2" "$(winpath "$ready")" "${@:3}" &
  started_pids+=($!)
  for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
  [ -e "$ready" ] || fail "the mutex $1 was not taken"
}

# owner_of NAME: the owner of the named mutex, as Wine gives it.
owner_of() { wine "$PROGRAMS/mutex_owner.exe" "$1" </dev/null | tr -d '\r'; }

# What the log shows, one line an event: "ran NAME" for each patch or
# helper that ended, "began NAME" where one said it began, "released" for
# a mutex let go.
events() {
  [ -f "$PATCH_LOG_FILE" ] || return 0
  awk -F'\t' '$1 == "ran" || $1 == "began" {
      n = split($2, p, "\\"); print $1 " " p[n]; next }
    $1 == "released" { print "released" }' "$PATCH_LOG_FILE"
}

if part children; then
  # The main patch hands its work to a child that writes lumbrel_fix.exe's
  # record 3 s after the main patch ended: that patch starts only then, and
  # its gate skips it.
  new_package "$WORK/pkg"
  reg_set 64 "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  helper writer.exe sleep=3000 "set64=$lumbrel|$lumbrel_value|$lumbrel_skips"
  add_patch x64/corefix.exe "spawn=\"$helper_path\""
  add_patch x64/lumbrel_fix.exe
  run_package
  expect "exit status" "$launcher_status" 0
  expect_lines "the child's record decides the next gate" "$(events)" \
    "ran corefix.exe" "ran writer.exe"
  expect "the record the child wrote" \
    "$(reg_get 64 "$lumbrel" "$lumbrel_value")" "$lumbrel_skips"

  # A child still at work when the next patch would start: that one starts
  # once the child has ended. A child that asks to leave the job is not
  # waited for, and ends by itself after the run.
  new_package "$WORK/pkg"
  helper late.exe sleep=2000
  late=$helper_path
  helper away.exe sleep=8000
  add_patch x64/corefix.exe "spawn=\"$late\""
  add_patch x64/first.exe began "breakaway=\"$helper_path\""
  add_patch x64/second.exe began
  run_package
  expect "exit status with children" "$launcher_status" 0
  expect_lines "each patch once its job's children have ended" "$(events)" \
    "ran corefix.exe" "ran late.exe" "began first.exe" "ran first.exe" \
    "began second.exe" "ran second.exe"
  for _ in $(seq 150); do
    events | grep -q 'ran away.exe' && break
    sleep 0.1
  done
  expect "the child that left its job ended by itself, after the run" \
    "$(events | tail -n 1)" "ran away.exe"

  # A patch that starts the main application again: it is left running and
  # not waited for; the next patch runs at once.
  new_package "$WORK/pkg"
  mkdir -p "$WORK/apps"
  cp "$PROGRAMS/standin.exe" "$WORK/apps/NGKesmar.exe"
  ready="$WORK/NGKesmar.ready"
  rm -f "$ready"
  add_patch x64/corefix.exe \
    "spawn=\"$(winpath "$WORK/apps/NGKesmar.exe")\" \"$(winpath "$ready")\""
  add_patch x64/other.exe
  SECONDS=0
  run_package
  expect "exit status with the main application started again" \
    "$launcher_status" 0
  expect_lines "the next patch ran" "$(events)" "ran corefix.exe" "ran other.exe"
  [ "$SECONDS" -lt 120 ] && pass "the main application was not waited for" ||
    fail "the run took $SECONDS s: the main application was waited for"
  [ -e "$ready" ] && pgrep -f 'NGKesmar\.exe' >/dev/null &&
    pass "the main application is left running" ||
    fail "the main application does not run"
fi

if part installer; then
  # Another installation holds Windows Installer's mutex for 3 s: the first
  # patch starts once it is let go.
  new_package "$WORK/pkg"
  add_patch x64/corefix.exe
  add_patch x64/other.exe
  rm -f "$PATCH_LOG_FILE"
  hold_mutex 'Global\_MSIExecute' 3000
  # Made without a security descriptor, it has no owner under Wine, as the
  # host's Maker::kNobody: such a one is waited for.
  expect "a mutex made without a security descriptor" \
    "$(owner_of 'Global\_MSIExecute')" "owner none"
  # run_package empties the log; the release goes to it afterwards.
  run_package
  expect "exit status while Windows Installer is busy" "$launcher_status" 0
  expect_lines "the patches start once the installer is free" "$(events)" \
    "released" "ran corefix.exe" "ran other.exe"

  # The main patch hands an installation to a program outside its job, as
  # to Windows Installer's service: it holds the mutex and writes
  # lumbrel_fix.exe's record 2.5 s later, and ends without letting the mutex
  # go (abandoned). That patch's gate is read only then, and skips it.
  new_package "$WORK/pkg"
  reg_set 64 "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  ready="$WORK/service.ready"
  rm -f "$ready"
  helper msiexec.exe 'hold=Global\_MSIExecute' "touch=$(winpath "$ready")" \
    sleep=2500 "set64=$lumbrel|$lumbrel_value|$lumbrel_skips"
  add_patch x64/corefix.exe "breakaway=\"$helper_path\"" \
    "await=$(winpath "$ready")"
  add_patch x64/lumbrel_fix.exe
  SECONDS=0
  run_package
  expect "exit status after the installation outside the job" \
    "$launcher_status" 0
  expect_lines "the add-on's gate read the installation's record" \
    "$(events)" "ran corefix.exe" "ran msiexec.exe"
  expect "the record the installation wrote" \
    "$(reg_get 64 "$lumbrel" "$lumbrel_value")" "$lumbrel_skips"
  [ "$SECONDS" -lt 120 ] && pass "the abandoned mutex counted as free" ||
    fail "the run took $SECONDS s after the mutex was abandoned"
fi

if part squatter; then
  # A user's program made Windows Installer's mutex (its owner an account of
  # a user's) and holds it for good: no run waits for it. Two launchers
  # 0.7 s apart still run one after the other, and the verify step, as the
  # launcher counts the mutex, does not answer 1618 for it.
  hold_mutex 'Global\_MSIExecute' 600000 'O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)'
  expect "the owner Wine keeps for it" "$(owner_of 'Global\_MSIExecute')" \
    "owner S-1-5-21-1-2-3-1001"
  for p in one two; do
    new_package "$WORK/$p"
    add_patch x64/corefix.exe began sleep=1000
    add_patch x64/other.exe began
  done
  rm -f "$PATCH_LOG_FILE"
  SECONDS=0
  timeout 300 wine "$WORK/one/PatchLauncher.exe" </dev/null &
  first=$!
  sleep 0.7
  timeout 300 wine "$WORK/two/PatchLauncher.exe" </dev/null &
  second=$!
  wait "$first" && wait "$second" && pass "both runs ended with status 0" ||
    fail "a run did not end well"
  [ "$SECONDS" -lt 120 ] && pass "no run waited for the squatter" ||
    fail "the runs took $SECONDS s: the squatter's mutex was waited for"
  expect_lines "one run after the other, beside the squatter" \
    "$(awk -F'\t' '$1 == "began" || $1 == "ran" { print $1 }' "$PATCH_LOG_FILE")" \
    began ran began ran began ran began ran
  PACKAGE=$WORK/one
  run_preview "$WORK/verify.json" --verify --json --exit-codes msi
  expect "the verify step beside the squatter" "$preview_status" 0
  grep -q installer_busy "$WORK/verify.json" &&
    fail "the verify step took the squatter for Windows Installer" ||
    pass "the verify step does not take the squatter for Windows Installer"
fi

if part nested; then
  # An add-on that ships its own copy of the launcher, renamed, with its own
  # Common folder: run as a patch, it runs its package inside the run and
  # ends, and the run goes on (the outer scan also finds the inner patch).
  new_package "$WORK/pkg"
  add_patch x64/corefix.exe
  mkdir -p "$PACKAGE/Common/addon"
  cp "$PATCHLAUNCHER_EXE" "$PACKAGE/Common/addon/gildmere_setup.exe"
  add_patch Common/addon/Common/inner.exe began
  SECONDS=0
  run_package
  expect "exit status with a launcher inside a patch" "$launcher_status" 0
  [ "$SECONDS" -lt 120 ] && pass "the launcher inside the patch did not wait for the run" ||
    fail "the run took $SECONDS s"
  expect_lines "its patch ran inside the run, then the outer run's own" \
    "$(events)" "ran corefix.exe" "began inner.exe" "ran inner.exe" \
    "began inner.exe" "ran inner.exe"
  # The preview knows the copy by its version resource, not by its name.
  run_preview "$WORK/check.txt" --check
  grep -q 'launcher_copy  Common\\addon\\gildmere_setup.exe' "$WORK/check.txt" &&
    pass "the preview names the copy of the launcher" ||
    fail "the preview says: $(grep -A1 gildmere "$WORK/check.txt")"

  # The same package started from a caller's job, as a deployment service
  # starts it: the run's own jobs nest in it, and its children are waited
  # for.
  new_package "$WORK/pkg"
  helper late.exe sleep=2000
  add_patch x64/corefix.exe "spawn=\"$helper_path\""
  add_patch x64/other.exe began
  run_package --job
  expect "exit status in a caller's job" "$launcher_status" 0
  expect_lines "in a caller's job, the next patch once the child ended" \
    "$(events)" "ran corefix.exe" "ran late.exe" "began other.exe" \
    "ran other.exe"
fi

if part runs; then
  # Two launchers started 0.7 s apart: the patches of one run and then
  # those of the other, never side by side.
  for p in one two; do
    new_package "$WORK/$p"
    add_patch x64/corefix.exe began sleep=2000
    add_patch x64/other.exe began sleep=1000
  done
  rm -f "$PATCH_LOG_FILE"
  timeout 300 wine "$WORK/one/PatchLauncher.exe" </dev/null &
  first=$!
  sleep 0.7
  timeout 300 wine "$WORK/two/PatchLauncher.exe" </dev/null &
  second=$!
  # Wine makes no private namespace: the lock is the Global one, made by
  # the launcher, whose owner is its own default owner.
  for _ in $(seq 50); do
    owner=$(owner_of 'Global\VeltraneKesmar21PatchLauncher') || true
    [[ "$owner" == "owner "* ]] && break
    sleep 0.1
  done
  [[ "$owner" == "owner S-1-"* ]] &&
    pass "under Wine the run lock is the Global one" ||
    fail "the Global run lock: $owner"
  wait "$first" && wait "$second" && pass "both runs ended with status 0" ||
    fail "a run did not end well"
  expect_lines "one run after the other" \
    "$(awk -F'\t' '$1 == "began" || $1 == "ran" { print $1 }' "$PATCH_LOG_FILE")" \
    began ran began ran began ran began ran
  # Each began is followed by its own ran: no patch ran inside another's.
  expect "the patches paired" \
    "$(awk -F'\t' '$1 == "began" { b = $2 } $1 == "ran" && $2 != b { print "x" }' "$PATCH_LOG_FILE")" ""
fi

if part leftovers; then
  # holders NAME: "none" where NAME opens no job, else "open" and a line
  # "holder EXE" for each process that holds a query-only job handle.
  holders() { wine "$PROGRAMS/job_name.exe" holders "$1" </dev/null | tr -d '\r'; }
  # ended NAME: waits until the helper NAME has logged its end.
  ended() {
    for _ in $(seq 600); do
      events | grep -q "ran $1" && return 0
      sleep 0.1
    done
    fail "$1 did not end"
  }

  # What Wine does with a job's name once no handle of it is open while a
  # process of it runs: it keeps it, and drops it once the job is empty.
  # Windows drops a name with its last handle, whatever runs in the job (the
  # host holds to Windows), so the launcher hands a handle to the work it
  # leaves.
  helper idle.exe "await=$(winpath "$WORK/idle.go")"
  rm -f "$PATCH_LOG_FILE"
  wine "$PROGRAMS/job_name.exe" make 'Global\PatchLauncherTest.Job' \
    "\"$helper_path\"" </dev/null
  expect "Wine: a job's name, no handle open, its process running" \
    "$(holders 'Global\PatchLauncherTest.Job')" open
  touch "$WORK/idle.go"
  ended idle.exe
  sleep 0.5
  expect "Wine: the name once the job is empty" \
    "$(holders 'Global\PatchLauncherTest.Job')" none

  # A test build of the launcher that waits 3 s for a patch's processes: the
  # main patch leaves late.exe at work past the wait, in the job's first
  # name (Global, as Wine makes no private namespace). The launcher has
  # ended; late.exe holds a query-only handle of its job, and the verify
  # step answers 1618 (in progress), naming it, until it ends: then 0.
  new_package "$WORK/pkg"
  cp "$PROGRAMS/short_wait_launcher.exe" "$PACKAGE/PatchLauncher.exe"
  helper late.exe "await=$(winpath "$WORK/late.go")"
  add_patch x64/corefix.exe "spawn=\"$helper_path\""
  run_package
  expect "exit status, the wait run out" "$launcher_status" 0
  job='Global\VeltraneKesmar21PatchLauncher.Job.1'
  expect_lines "the work left keeps the job's name" "$(holders "$job")" \
    open "holder late.exe"
  msi_verify "$WORK/verify.json"
  expect "the verify step while the work runs" "$msi_status" 1618
  grep -q 'late.exe (process [0-9]*)' "$WORK/verify.json" &&
    pass "it names the work" || fail "it says: $(cat "$WORK/verify.json")"
  touch "$WORK/late.go"
  ended late.exe
  sleep 0.5
  expect "the job's name once the work ended" "$(holders "$job")" none
  msi_verify "$WORK/verify.json"
  expect "the verify step once the work ended" "$msi_status" 0

  # A program that holds the job's first name already (its job has no
  # owner, as Wine gives one made without a security descriptor): the
  # launcher takes the second, and the verify step counts the squatter's
  # not, though a process of it runs.
  rm -f "$WORK/idle.go" "$WORK/late.go"
  helper idle.exe "await=$(winpath "$WORK/idle.go")"
  wine "$PROGRAMS/job_name.exe" make "$job" "\"$helper_path\"" </dev/null
  helper late.exe "await=$(winpath "$WORK/late.go")"
  run_package
  expect_lines "the launcher's job took the second name" \
    "$(holders 'Global\VeltraneKesmar21PatchLauncher.Job.2')" \
    open "holder late.exe"
  touch "$WORK/late.go"
  ended late.exe
  sleep 0.5
  msi_verify "$WORK/verify.json"
  expect "the squatter's job is no run's" "$msi_status" 0
  touch "$WORK/idle.go"
fi
