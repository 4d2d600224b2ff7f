#!/usr/bin/env bash
# PatchPreview under Wine against what the launcher then really does: over
# the gates' launch and skip cases, a main patch that changes a record, the
# warning path and hostile package shapes, the preview's run-or-skip list
# (live, from a Wine export of the same registry, and from the Linux build
# over that export) equals the patches the launcher ran. And the preview
# reads only: the registry and the processes are as they were.
. "$(dirname "$0")/lib.sh"

win64=0
[ "$(basename "$WINEPREFIX")" = win64 ] && win64=1
# The edition's view: 64 on a 64-bit prefix with the record there.
if [ "$win64" -eq 1 ]; then view=64 edition=x64; else view=32 edition=x86; fi

# fact FACT RULE [EDITION]: a fact of the gate table's row RULE, in this
# edition unless another is named (tests/tools/gate_fact.h).
fact() { "$GATE_FACT" "$1" "$2" "${3:-$edition}"; }

# record RULE KEY VALUE TEXT: the record that the gate of RULE reads, as the
# table names it in this edition: under its KEY (key or second_key), its
# VALUE (value or name_value), in the view that it reads.
record() {
  reg_set "$(fact view "$1")" "$(fact "$2" "$1")" "$(fact "$3" "$1")" REG_SZ "$4"
}

# The record of lumbrel_fix.exe, which most parts change, and the version
# that skips the patch.
lumbrel=$(fact key lumbrel_fix.exe)
lumbrel_value=$(fact value lumbrel_fix.exe)
lumbrel_brings=$(fact skip lumbrel_fix.exe)

# reg_export KEY FILE: KEY as Windows' reg export writes it; on a 64-bit
# prefix the 64-bit reg.exe, which shows the 32-bit view under Wow6432Node.
reg_export() {
  rm -f "$2"
  if [ "$win64" -eq 1 ]; then
    wine "$PROGRAMS/with_env.exe" -- 'C:\windows\sysnative\reg.exe' export \
      "$1" "$(winpath "$2")" /y >/dev/null 2>&1 || true
  else
    wine reg export "$1" "$(winpath "$2")" /y >/dev/null 2>&1 || true
  fi
}

# The keys below HKLM\SOFTWARE that hold every key the launcher reads: the
# install record's and each gate's (GateScriptsTest.ThePreviewScriptExports
# EveryKeyTheLauncherReads names one that lies outside them).
export_roots=(Dorvik Veltrane 'Microsoft\Windows\CurrentVersion\Uninstall')

# export_registry FILE [whole]: the registry as an export file. Whole, it is
# all of HKLM\SOFTWARE (9 MB, 12 s under Wine); otherwise the exports of
# export_roots, in both views, put together as one file.
export_registry() {
  if [ "${2:-}" = whole ]; then
    reg_export 'HKLM\SOFTWARE' "$1"
    [ -s "$1" ] || fail "no registry export in $1"
    return
  fi
  local parts=() key n=0
  for key in "${export_roots[@]}"; do
    for below in "" 'Wow6432Node\'; do
      [ "$win64" -eq 1 ] || [ -z "$below" ] || continue
      n=$((n + 1))
      reg_export "HKLM\\SOFTWARE\\$below$key" "$WORK/part$n.reg"
      [ -s "$WORK/part$n.reg" ] && parts+=("$WORK/part$n.reg")
    done
  done
  /usr/bin/python3 - "$1" "${parts[@]}" <<'PY'
import sys
out, parts = sys.argv[1], sys.argv[2:]
texts = [open(p, encoding="utf-16", newline="").read() for p in parts]
# One header: each export after the first without its own.
body = texts[0] + "".join(t.split("\n", 1)[1] for t in texts[1:])
open(out, "w", encoding="utf-16", newline="").write(body)
PY
  [ -s "$1" ] || fail "no registry export in $1"
}

# preview ARGS...: the JSON plan of the package in $WORK/plan.json.
preview() { run_preview "$WORK/plan.json" --json "$@"; }

# The sample --expect file of docs/deploying.md: the main patch's new install
# record, and a value that must be absent.
sample_expect() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\r\n"Install Version"="21.1"\r\n"Old Build"=-\r\n' |
    iconv -f UTF-8 -t UTF-16 >"$1"
}

# hold_installer_mutex, release_installer_mutex: a program holds
# Windows Installer's mutex, as while it installs, until released.
hold_installer_mutex() {
  local ready="$WORK/mutex.ready"
  rm -f "$ready"
  wine "$PROGRAMS/hold_mutex.exe" 'Global\_MSIExecute' 60000 "$(winpath "$ready")" &
  holder=$!
  started_pids+=("$holder")
  for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
}
release_installer_mutex() {
  kill -9 "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
}

# compare_plan WHAT PLAN CHANGED: the plan's patches that run equal those in
# $WORK/ran.txt, in order; with CHANGED=1 a line marked as able to change
# may differ, where a patch really changed its record.
compare_plan() {
  local verdict
  verdict=$(/usr/bin/python3 - "$2" "$WORK/ran.txt" "$3" <<'PY'
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
ran = [l for l in open(sys.argv[2], encoding="utf-8").read().splitlines() if l]
changed = sys.argv[3] == "1"
exempt = {p["path"] for p in plan["patches"] if changed and p["may_change"]}
planned = [p["path"] for p in plan["patches"] if p["run"] and p["path"] not in exempt]
ran = [r for r in ran if r not in exempt]
# A path names the same file in any letter case: the patches log the case on
# disk, the plans the case the launcher forms.
same = [p.lower() for p in planned] == [r.lower() for r in ran]
print("same" if same else "plan %s, launcher %s" % (planned, ran))
PY
  )
  expect "$1" "$verdict" same
}

# agree WHAT [CHANGED [EXPORT]]: live preview, Wine export and both previews
# of it, then the launcher's run; every plan must agree with the run. EXPORT
# "whole" exports all of HKLM\SOFTWARE; "live" makes no export (the main
# application is looked at live only).
agree() {
  local what=$1 changed=${2:-0} only=${3:-}
  preview
  expect "live preview status, $what" "$preview_status" 0
  cp "$WORK/plan.json" "$WORK/live.json"
  if [ "$only" = live ]; then
    run_package
    ran | sed 's/ @ .*//' >"$WORK/ran.txt"
    compare_plan "live plan, $what" "$WORK/live.json" "$changed"
    return
  fi
  export_registry "$WORK/registry.reg" "$only"
  # Exports of single keys cannot tell a 32-bit machine's from a part of a
  # 64-bit one's (no WOW6432Node key either way): those are said.
  local bits=()
  [ "$only" = whole ] || bits=(--windows "$([ "$win64" -eq 1 ] && echo 64 || echo 32)")
  preview --registry "$(winpath "$WORK/registry.reg")" "${bits[@]}"
  expect "export preview status, $what" "$preview_status" 0
  cp "$WORK/plan.json" "$WORK/export.json"
  if [ -n "${HOST_PREVIEW:-}" ]; then
    "$HOST_PREVIEW" --json --registry "$WORK/registry.reg" "${bits[@]}" "$PACKAGE" \
      >"$WORK/host.json" || fail "the Linux preview failed, $what"
  fi
  run_package
  ran | sed 's/ @ .*//' >"$WORK/ran.txt"
  compare_plan "live plan, $what" "$WORK/live.json" "$changed"
  compare_plan "export plan, $what" "$WORK/export.json" "$changed"
  if [ -n "${HOST_PREVIEW:-}" ]; then
    compare_plan "Linux plan, $what" "$WORK/host.json" "$changed"
  fi
}

# gated_package EDITION: every gated patch, the main patch and a plain one
# (GateScriptsTest.ThePreviewScriptHoldsEveryGatedPatch names a gate of the
# table whose patch is missing, or whose records the parts skip and launch
# do not set).
gated_package() {
  new_package "$WORK/pkg"
  add_patch "$1/corefix.exe"
  add_patch "$1/lumbrel_fix.exe"
  add_patch "$1/quintelv1_fix.exe"
  add_patch Common/orbisk_fix.exe
  add_patch Common/saffrel_effects_fix.exe
  add_patch Common/gildmere_fix.exe
  add_patch Common/plain.exe
}

set_install() {
  reg_set "$view" 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
}

if part skip; then
  gated_package "$edition"
  reg_reset
  set_install
  record lumbrel_fix.exe key value "$(fact skip lumbrel_fix.exe)"
  record quintelv1_fix.exe key value "$(fact skip quintelv1_fix.exe)"
  record saffrel_effects_fix.exe key value \
    "$(fact skip saffrel_effects_fix.exe)"
  record orbisk_fix.exe key value "$(fact second_skip orbisk_fix.exe)"
  record gildmere_fix.exe key name_value "$(fact name gildmere_fix.exe)"
  record gildmere_fix.exe key value "$(fact skip gildmere_fix.exe)"
  agree "every gate skips" 0 whole
  expect_ran "every gated patch skipped" "$edition\\corefix.exe @ Common" \
    "Common\\plain.exe @ Common"
  # Wine answers IsWow64Process2 as x64 Windows does (a 64-bit prefix) and
  # as 32-bit Windows does.
  expect "the native machine, live" "$(/usr/bin/python3 -c '
import json, sys
print(json.load(open(sys.argv[1], encoding="utf-8"))["native_machine"])
' "$WORK/live.json")" "$([ "$win64" -eq 1 ] && echo x64 || echo x86)"
fi

if part launch; then
  gated_package "$edition"
  reg_reset
  set_install
  record lumbrel_fix.exe key value 20.0
  record quintelv1_fix.exe key value 5.2
  record saffrel_effects_fix.exe key value \
    "$(fact skip saffrel_effects_fix.exe) "
  record orbisk_fix.exe second_key value 2.0.100
  record gildmere_fix.exe key name_value 'Gildmere Volumes 3'
  agree "every gate launches"
  expect_ran "every gated patch launched" "$edition\\corefix.exe @ Common" \
    "$edition\\lumbrel_fix.exe @ Common" \
    "$edition\\quintelv1_fix.exe @ Common" "Common\\gildmere_fix.exe @ Common" \
    "Common\\orbisk_fix.exe @ Common" "Common\\plain.exe @ Common" \
    "Common\\saffrel_effects_fix.exe @ Common"
fi

if part fallbacks; then
  # orbisk_fix.exe's second key, gildmere_fix.exe's name without a
  # version, records absent or in the other view.
  gated_package "$edition"
  reg_reset
  set_install
  record orbisk_fix.exe second_key value "$(fact skip orbisk_fix.exe)"
  record gildmere_fix.exe key name_value "$(fact name gildmere_fix.exe)"
  if [ "$win64" -eq 1 ]; then
    reg_set 32 "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  fi
  agree "fallbacks and absent records"
fi

if part changes; then
  # The main patch brings lumbrel_fix.exe's add-on to the version that
  # the patch skips: the plan, made on today's registry, says that line
  # may change.
  gated_package "$edition"
  reg_reset
  set_install
  record lumbrel_fix.exe key value 20.0
  add_patch "$edition/corefix.exe" \
    "set$view=$lumbrel|$lumbrel_value|$lumbrel_brings"
  agree "the main patch changes a record" 1
  may=$(/usr/bin/python3 -c '
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
print([p["path"] for p in plan["patches"] if p["may_change"] and p["run"]])
' "$WORK/live.json")
  expect "the changing line is marked" "$may" "['$edition\\\\lumbrel_fix.exe']"
fi

if part edition; then
  # The record only in the 32-bit view: the 32-bit edition on 64-bit
  # Windows.
  reg_reset
  reg_set 32 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  new_package "$WORK/pkg"
  add_patch x64/sixty_four.exe
  add_patch x86/thirty_two.exe
  agree "the 32-bit edition on 64-bit Windows"

  # An export of the install record alone, from this 64-bit machine, has no
  # WOW6432Node key: the preview asks which Windows it is from instead of
  # taking it for 32-bit Windows.
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  reg_export 'HKLM\SOFTWARE\Dorvik\Kesmar 21' "$WORK/one_key.reg"
  preview --registry "$(winpath "$WORK/one_key.reg")"
  expect "a one-key export without --windows" "$preview_status" 2
  grep -q 'give --windows 32 or --windows 64' "$WORK/preview.err" &&
    pass "it asks for --windows" || fail "it says: $(cat "$WORK/preview.err")"
  preview --registry "$(winpath "$WORK/one_key.reg")" --windows 64
  expect "with --windows 64" "$preview_status" 0
  expect "the edition then" "$(/usr/bin/python3 -c '
import json, sys
print(json.load(open(sys.argv[1], encoding="utf-8"))["edition"]["name"])
' "$WORK/plan.json")" x64

  # Plain "wine reg export" runs the 32-bit reg.exe, whose export holds the
  # 32-bit view alone: refused, with how to make the whole export.
  wine reg export 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion' \
    "$(winpath "$WORK/view32.reg")" /y >/dev/null 2>&1 || true
  preview --registry "$(winpath "$WORK/view32.reg")"
  expect "a 32-bit view's export" "$preview_status" 2
  grep -q 'holds only the 32-bit view of a 64-bit Windows.*/reg:64' \
    "$WORK/preview.err" && pass "it says how to make the whole export" ||
    fail "it says: $(cat "$WORK/preview.err")"
fi

if part shapes; then
  # The package shapes the launcher is hardened against.
  reg_reset
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  mkdir -p "$WORK/x64"
  cp "$PROGRAMS/patch.exe" "$WORK/x64/planted.exe"
  new_package "$WORK/..pkg"
  for name in corefix.exe_old lumbrel_fix.exe_old setup.exe1 Tool.Exe \
    "a%PATH%b.exe" "(c)&^%.exe"; do
    add_patch "x64/$name"
  done
  add_patch x64/s/inner.exe
  ln -s .. "$PACKAGE/x64/s/l1"
  ln -s .. "$PACKAGE/x64/s/l2"
  agree "hostile shapes"
  codes=$(/usr/bin/python3 -c '
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(sorted({f["code"] for f in plan["findings"]})))
' "$WORK/live.json")
  expect "the findings of the shapes" "$codes" \
    "directory_link edition_folder_missing exe_lookalike launcher_unsigned main_patch_missing patch_unsigned"
fi

main_application() {
  /usr/bin/python3 -c '
import json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))["main_application"]
print(m["running"], m["stoppable"])
' "$1"
}

if part readonly; then
  # A live preview changes nothing in the registry, leaves the main
  # application running and starts no patch.
  gated_package x64
  reg_reset
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  start_standin NGKesmar.exe
  main_pid=$standin_pid
  export_registry "$WORK/before.reg" whole
  rm -f "$PATCH_LOG_FILE"
  preview
  expect "preview status with the main application" "$preview_status" 0
  export_registry "$WORK/after.reg" whole
  cmp -s "$WORK/before.reg" "$WORK/after.reg" &&
    pass "the registry is unchanged" ||
    fail "the registry changed during a preview"
  alive "$main_pid" && pass "the main application still runs" ||
    fail "the preview ended the main application"
  [ ! -e "$PATCH_LOG_FILE" ] && pass "no patch ran" || fail "a patch ran"
  expect "the main application as the preview sees it" \
    "$(main_application "$WORK/plan.json")" "True True"

fi

if part warning; then
  # A main application that cannot be stopped: the plan says the launcher
  # would warn, and the launcher runs nothing.
  gated_package x64
  reg_reset
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  start_standin NGKesmar.exe unstoppable.exe
  agree "the main application cannot be stopped" 0 live
  expect "an unstoppable main application" \
    "$(main_application "$WORK/live.json")" "True False"
  # Each patch says why it does not run; the verify step agrees.
  expect "why no patch runs" "$(/usr/bin/python3 -c '
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
print(sorted({p["reason"].split(" (its gate")[0] for p in plan["patches"]}))
' "$WORK/live.json")" "['not run: NGKesmar.exe cannot be stopped, and the launcher shows its warning in a box and runs no patch']"
  msi_verify "$WORK/verify.json"
  expect "the verify step while it runs" "$msi_status" 1618
fi

if part verify; then
  # After the launcher ran, as a deployment's install command has it:
  # PatchPreview --verify says whether the package took.
  verify() {
    run_preview "$WORK/verify.txt" --verify "$@"
    verify_status=$preview_status
  }
  new_package "$WORK/pkg"
  add_patch "$edition/corefix.exe"
  add_patch "$edition/lumbrel_fix.exe" "set$view=$lumbrel|$lumbrel_value|$lumbrel_brings"
  reg_reset
  set_install
  reg_set "$view" "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  run_package
  expect_ran "lumbrel_fix.exe ran" \
    "$edition\\corefix.exe @ $edition" "$edition\\lumbrel_fix.exe @ $edition"
  verify
  expect "verify after a run that took" "$verify_status" 0
  grep -q '^Verify            took' "$WORK/verify.txt" &&
    pass "it says so" || fail "it says: $(cat "$WORK/verify.txt")"
  verify --json
  expect "verify in JSON" "$verify_status" 0
  expect "the JSON's result and machine" "$(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["verify"]["took"], d["verify"]["not_verifiable"], bool(d["machine"]))
' "$WORK/verify.txt")" "True ['$edition\\\\corefix.exe'] True"

  # A patch that fails without writing its record would run again.
  add_patch "$edition/lumbrel_fix.exe" exit=1
  reg_set "$view" "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  run_package
  verify
  expect "verify after a patch that failed" "$verify_status" 1
  grep -q "^  $edition\\\\lumbrel_fix.exe  would run again" "$WORK/verify.txt" &&
    pass "it names the patch" || fail "it says: $(cat "$WORK/verify.txt")"

  # A main application that cannot be stopped: the launcher did nothing.
  add_patch "$edition/lumbrel_fix.exe" "set$view=$lumbrel|$lumbrel_value|$lumbrel_brings"
  reg_set "$view" "$lumbrel" "$lumbrel_value" REG_SZ "$lumbrel_brings"
  start_standin NGKesmar.exe unstoppable.exe
  run_package
  verify
  expect "verify with an unstoppable main application" "$verify_status" 1
  grep -q 'NGKesmar.exe is running and cannot be stopped' "$WORK/verify.txt" &&
    pass "it names the main application" ||
    fail "it says: $(cat "$WORK/verify.txt")"
fi

if part deploy; then
  # As a deployment engine reads it: --exit-codes msi, --expect, the
  # patches that cannot run, and exports that do not hold what it reads.
  cbs='SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing'
  msi() { msi_verify "$WORK/verify.json" "$@"; }
  new_package "$WORK/pkg"
  add_patch "$edition/corefix.exe" "set$view=SOFTWARE\Dorvik\Kesmar 21|Patched|21.1"
  add_patch "$edition/lumbrel_fix.exe" "set$view=$lumbrel|$lumbrel_value|$lumbrel_brings"
  reg_reset
  set_install
  reg_set "$view" "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  run_package
  msi
  expect "msi: took" "$msi_status" 0
  reg_set 64 "$cbs\RebootPending" Any REG_SZ 1
  msi
  expect "msi: took, a restart pending" "$msi_status" 3010
  run_preview "$WORK/verify.txt" --verify
  expect "the preview's own code with a restart pending" "$preview_status" 0
  grep -q '^Restart           pending (Component Based Servicing\\RebootPending)' \
    "$WORK/verify.txt" && pass "it names the source" ||
    fail "it says: $(cat "$WORK/verify.txt")"
  wine reg delete "HKLM\\$cbs" /f /reg:64 >/dev/null 2>&1 || true

  # Something in progress that passes: Windows Installer busy, the main
  # application running.
  hold_installer_mutex
  msi
  expect "msi: Windows Installer busy" "$msi_status" 1618
  release_installer_mutex
  start_standin NGKesmar.exe
  msi
  expect "msi: the main application runs" "$msi_status" 1618
  kill -9 "$standin_pid" 2>/dev/null || true
  wait "$standin_pid" 2>/dev/null || true
  reg_set "$view" "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  msi
  expect "msi: a patch would run again" "$msi_status" 1603
  reg_set "$view" "$lumbrel" "$lumbrel_value" REG_SZ "$lumbrel_brings"

  # --expect: the main patch's own record, present and absent; a value
  # that must not be there.
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\r\n"Patched"="21.1"\r\n"Stale"=-\r\n' |
    iconv -f UTF-8 -t UTF-16 >"$WORK/expected.txt"
  expected=$(winpath "$WORK/expected.txt")
  run_preview "$WORK/verify.txt" --verify --expect "$expected"
  expect "--expect, the records in place" "$preview_status" 0
  reg_set "$view" 'SOFTWARE\Dorvik\Kesmar 21' Stale REG_SZ x
  run_preview "$WORK/verify.txt" --verify --expect "$expected"
  expect "--expect, a value that must be absent" "$preview_status" 1
  wine reg delete 'HKLM\SOFTWARE\Dorvik\Kesmar 21' /v Stale /f "/reg:$view" >/dev/null
  wine reg delete 'HKLM\SOFTWARE\Dorvik\Kesmar 21' /v Patched /f "/reg:$view" >/dev/null
  run_preview "$WORK/verify.txt" --verify --expect "$expected"
  expect "--expect, the main patch's record absent" "$preview_status" 1
  grep -q 'Patched: found none, expected "21.1"' "$WORK/verify.txt" &&
    pass "it names the record" || fail "it says: $(cat "$WORK/verify.txt")"
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x\r\n' >"$WORK/bad.txt"
  run_preview "$WORK/check.txt" --check --expect "$(winpath "$WORK/bad.txt")"
  expect "--check refuses a malformed --expect file" "$preview_status" 2

  # Exports that do not hold what the launcher reads: never "took". One of
  # Dorvik alone holds the install record, and not the gated patch's: that
  # patch is unknown, a reason of "did not take".
  reg_set "$view" 'SOFTWARE\Dorvik\Kesmar 21' Patched REG_SZ 21.1
  reg_export 'HKLM\SOFTWARE\Dorvik' "$WORK/dorvik.reg"
  run_preview "$WORK/verify.txt" --verify --registry "$(winpath "$WORK/dorvik.reg")" --windows 64
  expect "an export of Dorvik alone" "$preview_status" 1
  grep -qF "$edition\lumbrel_fix.exe  unknown: $lumbrel is not in the export (64-bit view)" \
    "$WORK/verify.txt" && pass "it names the patch and its key" ||
    fail "it says: $(cat "$WORK/verify.txt")"
  # The 32-bit reg.exe's export, its SOFTWARE the 32-bit view, read with
  # --windows 64: the 64-bit view is not in it, so the edition is unknown.
  rm -f "$WORK/view32.reg"
  wine reg export 'HKLM\SOFTWARE' "$(winpath "$WORK/view32.reg")" /y >/dev/null 2>&1 || true
  run_preview "$WORK/verify.txt" --verify --registry "$(winpath "$WORK/view32.reg")" --windows 64
  expect "an export of the 32-bit view alone with --windows 64" "$preview_status" 1
  grep -q 'which edition the launcher chose is unknown: .* is not in the export (64-bit view)' \
    "$WORK/verify.txt" && pass "it says why" ||
    fail "it says: $(cat "$WORK/verify.txt")"
  if [ -n "${HOST_PREVIEW:-}" ]; then
    set +e
    "$HOST_PREVIEW" --verify --registry "$WORK/view32.reg" --windows 64 "$PACKAGE" \
      >"$WORK/host.txt" 2>&1
    host_status=$?
    set -e
    expect "the Linux preview of it" "$host_status" 1
  fi

  # Patches that never run: past cmd's limit (in a folder that the scan
  # still enters, 255 units with its backslash), in a top folder the
  # launcher ignores, in a folder whose name ends in a dot.
  for shape in deep ignored dotted; do
    new_package "$WORK/pkg"
    add_patch "$edition/corefix.exe"
    pkg_units=$(($(winpath "$PACKAGE" | wc -m) - 1))
    sub=$(printf 'd%.0s' $(seq $((255 - pkg_units - 1 - 7 - 1))))
    case $shape in
      deep) add_patch "Common/$sub/redist.exe" ;;
      ignored) add_patch Patches/tool.exe ;;
      dotted) add_patch Common/old./tool.exe ;;
    esac
    run_package
    run_preview "$WORK/verify.txt" --verify
    expect "verify with a patch that never runs ($shape)" "$preview_status" 1
    case $shape in
      deep) says="cannot run (path_too_long)" ;;
      ignored) says="Patches  holds patches" ;;
      dotted) says="Common\\old.  holds patches" ;;
    esac
    grep -qF "$says" "$WORK/verify.txt" && pass "it says why ($shape)" ||
      fail "it says: $(cat "$WORK/verify.txt")"
  done
fi

if part fleet; then
  # One --expect file for every machine: the main patch writes the install
  # record in its edition's view, and the sample of docs/deploying.md passes
  # on 32-bit Windows and on both editions of 64-bit Windows.
  sample_expect "$WORK/expected.txt"
  fleet() { # VIEW EDITION WHAT
    new_package "$WORK/pkg"
    add_patch "$2/corefix.exe" "set$1=SOFTWARE\\Dorvik\\Kesmar 21|Install Version|21.1"
    reg_reset
    reg_set "$1" 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
    run_package
    expect_ran "the main patch ran, $3" "$2\\corefix.exe @ $2"
    msi_verify "$WORK/fleet.json" --expect "$(winpath "$WORK/expected.txt")"
    expect "the sample --expect, $3" "$msi_status" 0
    expect "the record read in the edition's view, $3" "$(/usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))["verify"]["expected"][0]
print(r["found"], r["as_expected"])
' "$WORK/fleet.json")" '"21.1" True'
  }
  if [ "$win64" -eq 1 ]; then
    fleet 64 x64 "64-bit Windows, the 64-bit edition"
    fleet 32 x86 "64-bit Windows, the 32-bit edition"
  else
    fleet 32 x86 "32-bit Windows"
  fi
fi

if part converge; then
  # What a deployment engine retries converges, and what no retry mends is
  # a failure at once.
  sample_expect "$WORK/expected.txt"
  expected=$(winpath "$WORK/expected.txt")
  session='SYSTEM\CurrentControlSet\Control\Session Manager'
  wine reg delete "HKLM\\$session" /v PendingFileRenameOperations /f /reg:64 \
    >/dev/null 2>&1 || true

  # A main patch that starts NGKesmar.exe again at its end: with every
  # --expect record in place the package took, the application noted.
  mkdir -p "$WORK/apps"
  cp "$PROGRAMS/standin.exe" "$WORK/apps/NGKesmar.exe"
  ready="$WORK/again.ready"
  rm -f "$ready"
  new_package "$WORK/pkg"
  add_patch x64/corefix.exe \
    "set64=SOFTWARE\\Dorvik\\Kesmar 21|Install Version|21.1" \
    "spawn=\"$(winpath "$WORK/apps/NGKesmar.exe")\" \"$(winpath "$ready")\""
  reg_reset
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  run_package
  for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
  [ -e "$ready" ] && pass "the main patch started NGKesmar.exe again" ||
    fail "NGKesmar.exe was not started again"
  msi_verify "$WORK/again.json" --expect "$expected"
  expect "NGKesmar.exe after the run, every record in place" "$msi_status" 0
  expect "it is noted, not a reason" "$(/usr/bin/python3 -c '
import json, sys
v = json.load(open(sys.argv[1], encoding="utf-8"))["verify"]
print(len(v["reasons"]), len(v["noted"]))
' "$WORK/again.json")" "0 1"
  msi_verify "$WORK/again.json"
  expect "NGKesmar.exe after the run, without --expect" "$msi_status" 1618

  # One rename of a servicing path waiting for the restart: 440 bytes,
  # more than the launcher reads of a value, read whole.
  rename='\??\C:\Windows\WinSxS\Temp\PendingRenames\'
  rename+=$(printf 'f%.0s' $(seq $((180 - ${#rename}))))
  target='\??\C:\Windows\System32\'
  target+=$(printf 't%.0s' $(seq $((217 - 180 - ${#target}))))
  wine reg add "HKLM\\$session" /v PendingFileRenameOperations \
    /t REG_MULTI_SZ /d "$rename\\0$target" /f /reg:64 >/dev/null ||
    fail "could not set the pending rename"
  size=$(wine "$PROGRAMS/read_value.exe" 64 1 "$session" \
    PendingFileRenameOperations | tr -d '\r')
  expect "the pending rename is longer than the launcher reads" "$size" \
    "result=-1 untouched"
  msi_verify "$WORK/rename.json" --expect "$expected"
  wine reg delete "HKLM\\$session" /v PendingFileRenameOperations /f /reg:64 \
    >/dev/null 2>&1 || true
  expect "a pending rename of 440 bytes (NGKesmar.exe running)" \
    "$msi_status" 3010
  kill_spawned() {
    wine taskkill /f /im NGKesmar.exe >/dev/null 2>&1 || true
  }
  kill_spawned

  # A patch in a folder that the launcher ignores while Windows Installer
  # installs: no retry runs it.
  new_package "$WORK/pkg"
  add_patch x64/corefix.exe
  add_patch Patches/tool.exe
  run_package
  hold_installer_mutex
  msi_verify "$WORK/ignored.json"
  expect "a patch in Patches\\ while the installer's mutex is held" \
    "$msi_status" 1603
  release_installer_mutex

  # A malformed --expect file, asked in Windows Installer's codes: 1603 with
  # its reason, as a Windows parent reads the whole code.
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x\r\n' >"$WORK/bad.txt"
  cp "$preview_exe" "$PACKAGE/PatchPreview.exe"
  printf '@"%s" --verify --exit-codes msi --expect "%s" 2>"%s"\r\n@echo code=%%errorlevel%%\r\n' \
    "$(winpath "$PACKAGE/PatchPreview.exe")" "$(winpath "$WORK/bad.txt")" \
    "$(winpath "$WORK/bad.err")" >"$WORK/bad.cmd"
  code=$(timeout 120 wine cmd /c "$(winpath "$WORK/bad.cmd")" </dev/null |
    tr -d '\r' | grep '^code=' || true)
  expect "a malformed --expect with --exit-codes msi" "$code" code=1603
  grep -q 'line 3' "$WORK/bad.err" && pass "it says why" ||
    fail "it says: $(cat "$WORK/bad.err")"

  # An --expect file of one key 32,740 levels deep: refused at once, and
  # the Linux preview's memory stays small.
  /usr/bin/python3 - "$WORK/deep.txt" <<'PY'
import sys
key = "HKEY_LOCAL_MACHINE\\SOFTWARE" + "\\a" * 32739
text = "Windows Registry Editor Version 5.00\r\n\r\n[" + key + "]\r\n\"v\"=\"1\"\r\n"
open(sys.argv[1], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
  run_preview "$WORK/deep.out" --check --expect "$(winpath "$WORK/deep.txt")"
  expect "a key 32,740 levels deep" "$preview_status" 2
  grep -q 'more than 512 levels deep' "$WORK/preview.err" &&
    pass "it says why" || fail "it says: $(cat "$WORK/preview.err")"
  if [ -n "${HOST_PREVIEW:-}" ]; then
    peak=$(/usr/bin/python3 - "$HOST_PREVIEW" "$WORK/deep.txt" "$PACKAGE" <<'PY'
import resource, subprocess, sys
subprocess.run([sys.argv[1], "--check", "--expect", sys.argv[2], sys.argv[3]],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)
PY
    )
    echo "the Linux preview's peak memory over the deep file: $peak MB"
    [ "$peak" -lt 64 ] && pass "within 64 MB ($peak MB)" ||
      fail "the deep file took $peak MB"
  fi
fi

if part twice; then
  # Two patches of one gate in one run: the first writes the record that
  # skips the second, and the plan says the second may change by the first.
  new_package "$WORK/pkg"
  add_patch "$edition/lumbrel_fix.exe" "set$view=$lumbrel|$lumbrel_value|$lumbrel_brings"
  add_patch Common/Lumbrel_Fix.exe
  reg_reset
  set_install
  reg_set "$view" "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  agree "the same gated patch twice" 1 live
  expect "the second one's plan" "$(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
second = d["patches"][1]
print(second["path"], second["may_change"], second["changed_by"],
      [f["path"] for f in d["findings"] if f["code"] == "gated_patch_twice"])
' "$WORK/live.json")" "Common\\Lumbrel_Fix.exe True $edition\\lumbrel_fix.exe ['Common\\\\Lumbrel_Fix.exe']"
  expect_ran "the launcher ran the first only" "$edition\\lumbrel_fix.exe @ Common"
fi

if part case; then
  # Folders in another letter case: Wine finds x64\ and Common\ in X64 and
  # common, and so does the Linux preview over the same folders.
  new_package "$WORK/pkg"
  add_patch X64/corefix.exe
  add_patch common/Tool.exe
  reg_reset
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  agree "folders in another letter case"
  expect "the Linux preview plans them" "$(/usr/bin/python3 -c '
import json, sys
print([p["path"] for p in json.load(open(sys.argv[1], encoding="utf-8"))["patches"]])
' "$WORK/host.json")" "['x64\\\\corefix.exe', 'Common\\\\Tool.exe']"
fi

if part output; then
  # What Windows decides about the output: a write that fails is status 2
  # with a message, and data with terminal control reaches no terminal.
  new_package "$WORK/pkg"
  add_patch x64/corefix.exe
  add_patch x64/lumbrel_fix.exe
  reg_reset
  reg_set 64 'SOFTWARE\Dorvik\Kesmar 21' 'Install Version' REG_SZ 21.0
  reg_set 64 "$lumbrel" "$lumbrel_value" REG_SZ \
    "$(printf '\033[2J\033]0;owned\007')"
  cp "$preview_exe" "$PACKAGE/PatchPreview.exe"
  set +e
  wine "$PACKAGE/PatchPreview.exe" --json </dev/null >/dev/full 2>"$WORK/full.err"
  full_status=$?
  wine "$PACKAGE/PatchPreview.exe" </dev/null >"$WORK/table.txt" 2>&1
  set -e
  expect "a plan that cannot be written" "$full_status" 2
  grep -q 'the output cannot be written' "$WORK/full.err" &&
    pass "it says so" || fail "it says: $(cat "$WORK/full.err")"
  grep -q $'\033' "$WORK/table.txt" && fail "the table holds an escape" ||
    pass "no escape reaches the table"
  grep -qF 'Version = "\x1b[2J\x1b]0;owned\x07"' "$WORK/table.txt" &&
    pass "the data is shown escaped" || fail "the table: $(cat "$WORK/table.txt")"
fi
