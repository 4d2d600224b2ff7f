#!/usr/bin/env bash
# Names that a package made on Linux can hold, under Wine against what the
# launcher then really does.
# case_twins: names that differ only in letter case. The launcher enters
# x64 and Common, never their twins X64 and COMMON, and both of a pair of
# sub-folders and of files; the preview (PatchPreview.exe live and from an
# export, and the Linux build over the same export) plans exactly the
# patches that the launcher ran, names each pair, and its verify step says
# that the twins' patches never ran.
# backslash: a file whose name holds a backslash, beside the folder and file
# that the launcher's path to it names: the launcher runs that file twice
# and the other never, and every preview names the other by a path of its
# own.
. "$(dirname "$0")/lib.sh"

install='SOFTWARE\Dorvik\Kesmar 21'
lumbrel=$("$GATE_FACT" key lumbrel_fix.exe x64)
lumbrel_value=$("$GATE_FACT" value lumbrel_fix.exe x64)

# registry: the install record and lumbrel_fix.exe's record at a version
# that the patch does not bring, in the 64-bit view and as an
# export of the same, in $WORK/registry.reg.
registry() {
  reg_reset
  reg_set 64 "$install" 'Install Version' REG_SZ 21.0
  reg_set 64 "$lumbrel" "$lumbrel_value" REG_SZ 20.0
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\%s]\r\n"Install Version"="21.0"\r\n\r\n[HKEY_LOCAL_MACHINE\\%s]\r\n"%s"="20.0"\r\n' \
    "$install" "$lumbrel" "$lumbrel_value" >"$WORK/registry.reg"
}

# plans: the JSON plans of the package, live and from the export under
# Wine and from the Linux build, in $WORK/NAME.json; their names in plans.
plans() {
  run_preview "$WORK/live.json" --json
  expect "the live preview's status" "$preview_status" 0
  run_preview "$WORK/export.json" --json --registry \
    "$(winpath "$WORK/registry.reg")" --windows 64
  expect "the export preview's status" "$preview_status" 0
  plans=(live export)
  if [ -n "${HOST_PREVIEW:-}" ]; then
    "$HOST_PREVIEW" --json --registry "$WORK/registry.reg" --windows 64 \
      "$PACKAGE" >"$WORK/host.json" || fail "the Linux preview failed"
    plans+=(host)
  fi
}

if part case_twins; then
  new_package "$WORK/pkg"
  for patch in x64/corefix.exe X64/corefix.exe X64/quintelv1_fix.exe \
    Common/redist.exe COMMON/redist.exe Common/sub/a.exe Common/SUB/b.exe \
    x64/lumbrel_fix.exe x64/LUMBREL_FIX.exe; do
    add_patch "$patch"
  done
  # Both twins of lumbrel_fix.exe run: its record is at a version that the
  # patch does not bring.
  registry
  plans

  run_package
  ran | sed 's/ @ .*//' >"$WORK/ran.txt"
  expect_lines "the launcher runs x64 and Common, both twins below them" \
    "$(cat "$WORK/ran.txt")" 'x64\corefix.exe' 'x64\LUMBREL_FIX.exe' \
    'x64\lumbrel_fix.exe' 'Common\redist.exe' 'Common\SUB\b.exe' \
    'Common\sub\a.exe'

  # plan_says PLAN: the plan's patches that run, then its unreached folders
  # and the paths of its case findings, one line each.
  plan_says() {
    /usr/bin/python3 - "$1" <<'PY'
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
print("\n".join(p["path"] for p in plan["patches"] if p["run"]))
print("unreached " + " ".join(plan["unreached"]))
print("twins " + " ".join(sorted(f["path"] for f in plan["findings"]
                                 if f["code"] == "name_case_twin")))
PY
  }
  for plan in "${plans[@]}"; do
    said=$(plan_says "$WORK/$plan.json")
    # The same paths, in letter case too: a twin is another file.
    expect_lines "the $plan plan runs what the launcher ran" \
      "$(head -n -2 <<<"$said")" "$(cat "$WORK/ran.txt")"
    expect "the $plan plan's unreached folders" \
      "$(tail -n 2 <<<"$said" | head -n 1)" "unreached X64 COMMON"
    expect "the $plan plan names each pair" "$(tail -n 1 <<<"$said")" \
      'twins COMMON Common\sub X64 x64\lumbrel_fix.exe'
  done

  # After the run: the twins' patches never ran, and the package did not take.
  run_preview "$WORK/verify.txt" --verify
  expect "verify after the run" "$preview_status" 1
  for twin in X64 COMMON; do
    grep -q "^  $twin  holds patches, but the launcher does not search" \
      "$WORK/verify.txt" && pass "verify names $twin" ||
      fail "verify says: $(cat "$WORK/verify.txt")"
  done
  if [ -n "${HOST_PREVIEW:-}" ]; then
    set +e
    "$HOST_PREVIEW" --verify --registry "$WORK/registry.reg" --windows 64 \
      "$PACKAGE" >"$WORK/host_verify.txt"
    expect "the Linux verify step" "$?" 1
    set -e
  fi
fi

if part backslash; then
  new_package "$WORK/pkg"
  add_patch x64/corefix.exe
  add_patch 'Common/x\lumbrel_fix.exe'
  add_patch Common/x/lumbrel_fix.exe
  registry
  plans
  run_package
  expect_ran "the launcher runs the folder's file in the other's place" \
    'x64\corefix.exe @ Common\x' 'Common\x\lumbrel_fix.exe @ Common\x' \
    'Common\x\lumbrel_fix.exe @ Common\x'
  for plan in "${plans[@]}"; do
    # In JSON's escapes: the backslash of the name as U+F05C.
    expect "the $plan plan names the name that Windows cannot hold" \
      "$(/usr/bin/python3 - "$WORK/$plan.json" <<'PY'
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
print(json.dumps([f["path"] for f in plan["findings"]
                  if f["code"] == "name_not_on_windows"]))
PY
)" '["Common\\x\uf05clumbrel_fix.exe"]'
  done
fi
