#!/usr/bin/env bash
# What the Linux patchpreview gives a package maker's CI: --version, the
# SARIF log of the findings, findings accepted with --allow, the launcher
# linted, an --expect file named .reg, and the signing recipe of the package
# makers' guide (docs/making-packages.md) run as it stands there, with and
# without a timestamp.
. "$(dirname "$0")/lib.sh"
: "${SOURCE_DIR:?}" "${PATCHLAUNCHER_VERSION:?}"
throwaway_tsa
patch=$PROGRAMS/patch.exe

preview --version
expect "--version's status" "$status" 0
expect "--version" "$(cat out.txt)" "PatchPreview $PATCHLAUNCHER_VERSION"

# --- A package with findings --------------------------------------------------

mkdir -p pkg/x64 "pkg/Common/Redist 1" pkg/x86
cp "$patch" pkg/PatchLauncher.exe  # unsigned
sign signer.p12 "$patch" pkg/x64/corefix.exe
sign signer.p12 "$patch" pkg/x86/corefix.exe
sign signer.p12 "$patch" "pkg/Common/Redist 1/setup.exe"
echo "the bootstrapper's payload" >"pkg/Common/Redist 1/product.msi"
cp "$patch" "pkg/x64/lumbrel_$(printf '\xef\xac\x81')x.exe"  # the ligature fi

preview --check --trust ca.crt --format sarif pkg
expect "--format sarif with findings" "$status" 1
check_sarif() {
  /usr/bin/python3 - "$@" <<'PY'
import json, sys
d = json.load(open("out.txt"))
assert d["version"] == "2.1.0", d["version"]
run, = d["runs"]
driver = run["tool"]["driver"]
assert driver["name"] == "PatchPreview" and driver["version"], driver
rules = {r["id"]: r for r in driver["rules"]}
for r in driver["rules"]:
    for part in ("shortDescription", "fullDescription", "help"):
        assert r[part]["text"], (r["id"], part)
base = run["originalUriBaseIds"]["PACKAGE"]["uri"]
assert base.startswith("file:///") and base.endswith("/pkg/"), base
for res in run["results"]:
    assert res["ruleId"] in rules, res["ruleId"]
    assert driver["rules"][res["ruleIndex"]]["id"] == res["ruleId"]
    assert res["level"] in ("error", "warning", "note")
    assert res["message"]["text"]
    loc, = res["locations"]
    art = loc["physicalLocation"]["artifactLocation"]
    assert art["uriBaseId"] == "PACKAGE" and not art["uri"].startswith("/")
    assert res["partialFingerprints"]["findingHash/v1"]
    print(res["ruleId"], art["uri"],
          "accepted" if res.get("suppressions") else "open")
PY
}
expect_lines "the results, each with its rule and location" "$(check_sarif)" \
  "file_not_run Common/Redist%201/product.msi open" \
  "gated_name_lookalike x64/lumbrel_%EF%AC%81x.exe open" \
  "patch_unsigned x64/lumbrel_%EF%AC%81x.exe open" \
  "launcher_unsigned PatchLauncher.exe open"
fingerprints() { json 'print(sorted(r["partialFingerprints"]["findingHash/v1"] for r in d["runs"][0]["results"]))'; }
first=$(fingerprints)
preview --check --trust ca.crt --format sarif pkg
expect "the fingerprints, run again" "$(fingerprints)" "$first"

# --- Accepted findings ----------------------------------------------------

# The .msi that the bootstrapper installs is accepted; so are the launcher's
# and the look-alike's findings of a folder: nothing is left to fail.
allow=(--allow "file_not_run:Common/redist 1/PRODUCT.msi"
  --allow launcher_unsigned --allow "gated_name_lookalike:x64/"
  --allow "patch_unsigned:x64\\")
preview --check --trust ca.crt "${allow[@]}" pkg
expect "every finding accepted" "$status" 0
grep -q "^0 findings, 4 accepted (--allow)$" out.txt && pass "the count" ||
  { fail "the count:"; cat out.txt >&2; }
grep -q "accepted: --allow file_not_run:Common/redist 1/PRODUCT.msi" out.txt &&
  pass "the table says which --allow" || fail "the table's accepted line"
preview --check --trust ca.crt --json "${allow[@]}" pkg
expect "allowed_by in the JSON" "$(json '
for f in d["findings"]: print(f["code"], f["allowed_by"])')" "$(printf '%s\n' \
  "file_not_run file_not_run:Common/redist 1/PRODUCT.msi" \
  "gated_name_lookalike gated_name_lookalike:x64/" \
  "patch_unsigned patch_unsigned:x64\\" \
  "launcher_unsigned launcher_unsigned")"
preview --check --trust ca.crt --format sarif "${allow[@]}" pkg
expect "suppressed in SARIF" "$(check_sarif | awk '{ print $3 }' | sort -u)" accepted
preview --check --allow file_not_run:x64/other.msi --allow launcher_unsigned pkg
grep -q "allow file_not_run:x64/other.msi accepts no finding" out.txt &&
  pass "an --allow that takes nothing is noted" || fail "no note of it"
preview --check --allow file_not_runn pkg
expect "a code that is none" "$status" 2
grep -q "file_not_runn is no finding's code" out.txt && pass "said so" ||
  { fail "the refusal:"; cat out.txt >&2; }

# --- The launcher --------------------------------------------------------------

rm pkg/PatchLauncher.exe
preview --check --json pkg
expect "no launcher" "$(json 'print([f["path"] for f in d["findings"] if f["code"] == "launcher_missing"])')" \
  "['PatchLauncher.exe']"

# --- An --expect file named .reg -------------------------------------------------

printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"Install Version"="21.1"\n' \
  >expected.reg
preview --check --expect expected.reg --json pkg
expect "--check --expect expected.reg" "$status" 1
json 'm = [f["message"] for f in d["findings"] if f["code"] == "expect_file_reg"]; print(m[0])' |
  grep -q "the --expect file expected.reg is named .reg" &&
  pass "the .reg name is a finding that names it" || fail "no finding of the .reg name"

# --- The guide's signing recipe, as it stands there -------------------------------

# The guide's blocks: the trial certificate, and the recipe after its
# marker.
guide=$SOURCE_DIR/docs/making-packages.md
awk '/^openssl req -x509 -newkey rsa:2048 -nodes -days 30/,/^openssl pkcs12 -export/' \
  "$guide" >trial.sh
awk '/^<!-- recipe: signing the patches -->$/ { on = 1; next }
  on && /^```sh$/ { body = 1; next } body && /^```$/ { exit } body' \
  "$guide" >recipe.sh
[ "$(wc -l <trial.sh)" -ge 4 ] && [ "$(wc -l <recipe.sh)" -ge 8 ] ||
  fail "the recipe was not found in $guide"
for timestamp in "" "$tsa_url"; do
  rm -rf recipe &&
    mkdir -p recipe/Pkg/x64/deep/er recipe/Pkg/x86 recipe/Pkg/Common/Redist
  (
    cd recipe
    bash "$WORK/trial.sh" >/dev/null 2>&1
    # The release's launcher, signed with the trial certificate as a trial
    # release would be.
    quiet osslsigncode sign -pkcs12 trial.p12 -readpass trial.pass -h sha256 \
      -in "$patch" -out Pkg/PatchLauncher.exe
    for f in x64/corefix.exe x64/deep/er/lumbrel_fix.exe x86/corefix.exe \
      Common/Redist/a.EXE; do
      cp "$patch" "Pkg/$f"
    done
    PATH=$(dirname "$PATCHPREVIEW"):$PATH TIMESTAMP_URL=$timestamp \
      bash -e "$WORK/recipe.sh" >"$WORK/recipe.out" 2>&1
  ) && recipe_status=0 || recipe_status=$?
  what="the recipe ${timestamp:+with a timestamp}${timestamp:-offline}"
  if [ "$recipe_status" -eq 0 ] && grep -q "^0 findings$" recipe.out; then
    pass "$what: every patch signed, 0 findings"
  else
    fail "$what: status $recipe_status"
    cat recipe.out >&2
  fi
  if [ -z "$timestamp" ]; then
    grep -q "no timestamp: each ends with its certificate" recipe.out &&
      pass "offline: the note says the signatures end with the certificate" ||
      fail "offline: no note of the timestamp"
  else
    grep -Eq "timestamp  (verified|not trusted): 20" recipe.out &&
      pass "with a timestamp: its token verifies" || fail "with a timestamp: none"
  fi
done
