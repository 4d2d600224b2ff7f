#!/usr/bin/env bash
# The preview's signature check under Wine, through verify_trust.exe (the
# tools' own operations): what the headers of an unsigned patch, signed
# copies (a throwaway CA's certificate, signed with osslsigncode), a 64-bit
# program, a signed copy changed by one byte, one cut short, one with a gap
# between sections (and a byte of the gap changed) and a text file named
# .exe say, what Wine's WinVerifyTrust answers for each, and the
# findings they give, and PatchPreview.exe's own plan of the package.
. "$(dirname "$0")/lib.sh"

cd "$WORK"

# --- A throwaway CA and a code-signing certificate ---------------------------

. "$(dirname "$0")/../throwaway_pki.sh"
throwaway_pki

# sign IN OUT: a signed copy, which osslsigncode then verifies against the CA.
sign() {
  quiet osslsigncode sign -pkcs12 signer.p12 -readpass password -h sha256 \
    -n "Test patch" -in "$1" -out "$2"
  osslsigncode verify -CAfile ca.crt -in "$2" >verify.log 2>&1 &&
    grep -q '^Succeeded' verify.log ||
    { fail "osslsigncode does not verify its signed $2"; cat verify.log >&2; }
}

# --- The package ---------------------------------------------------------------

new_package "$WORK/pkg"
add_patch x64/corefix.exe  # patch.exe: PE32, unsigned
sign "$PACKAGE/x64/corefix.exe" "$PACKAGE/x64/signed.exe"
cp "$PACKAGE/x64/signed.exe" "$PACKAGE/x64/changed.exe"
printf '\x5a' | dd of="$PACKAGE/x64/changed.exe" bs=1 seek=$((0x1000)) \
  conv=notrunc status=none
cmp -s "$PACKAGE/x64/signed.exe" "$PACKAGE/x64/changed.exe" &&
  fail "the changed copy was not changed"
size=$(stat -c %s "$PACKAGE/x64/signed.exe")
head -c $((size - 100)) "$PACKAGE/x64/signed.exe" >"$PACKAGE/x64/cut.exe"
# A PE32+ program of the 64-bit prefix, and its signed copy.
cp "$WINEPREFIX/drive_c/windows/system32/hostname.exe" "$PACKAGE/x64/plus.exe"
sign "$PACKAGE/x64/plus.exe" "$PACKAGE/x64/plus_signed.exe"
mkdir -p "$PACKAGE/Common"
echo "not a program" >"$PACKAGE/Common/readme.exe"
# A gap between two sections, signed, and that copy with a byte of the gap
# changed: Windows' digest covers the gap (the host's check is held to it).
gap_at=$(/usr/bin/python3 "$(dirname "$0")/../gap_image.py" \
  "$PACKAGE/x64/corefix.exe" "$WORK/gap.exe")
sign "$WORK/gap.exe" "$PACKAGE/x64/gap.exe"
cp "$PACKAGE/x64/gap.exe" "$PACKAGE/x64/gap_changed.exe"
printf '\x77' | dd of="$PACKAGE/x64/gap_changed.exe" bs=1 seek="$gap_at" \
  conv=notrunc status=none

patches=('x64\corefix.exe' 'x64\signed.exe' 'x64\changed.exe' 'x64\cut.exe'
  'x64\gap.exe' 'x64\gap_changed.exe' 'x64\plus.exe' 'x64\plus_signed.exe'
  'Common\readme.exe')
set +e
timeout 120 wine "$PROGRAMS/verify_trust.exe" "$(winpath "$PACKAGE")\\" \
  "${patches[@]}" </dev/null 2>"$WORK/verify_trust.err" |
  tr -d '\r' >"$WORK/verify_trust.out"
status=${PIPESTATUS[0]}
set -e
expect "verify_trust's exit status" "$status" 0
# Every answer stays in the log, those the findings do not rest on too.
cat "$WORK/verify_trust.out"

# field KIND PATCH N: the Nth tab-separated field of PATCH's KIND line.
field() {
  KIND=$1 PATCH=$2 awk -F'\t' -v n="$3" \
    '$1 == ENVIRON["KIND"] && $2 == ENVIRON["PATCH"] { print $n }' \
    "$WORK/verify_trust.out"
}

# --- What the headers say ------------------------------------------------------

headers=(
  'x64\corefix.exe|unsigned'
  'x64\signed.exe|signed'
  'x64\changed.exe|signed'
  'x64\cut.exe|damaged'
  'x64\plus.exe|unsigned'
  'x64\plus_signed.exe|signed'
  'x64\gap.exe|signed'
  'Common\readme.exe|not_an_image'
)
for case in "${headers[@]}"; do
  expect "the headers of ${case%%|*}" "$(field headers "${case%%|*}" 3)" \
    "${case#*|}"
done

# --- What Wine's WinVerifyTrust answers ----------------------------------------

# Wine 8 checks the file's digest and the signature's own bytes, but trusts
# a chain that leads to a root it has never seen: the throwaway CA's
# signature verifies (Windows answers CERT_E_UNTRUSTEDROOT, 0x800B0109;
# the host test holds the finding of that).
answers=(
  'x64\corefix.exe|0x800B0100'     # TRUST_E_NOSIGNATURE
  'x64\signed.exe|0x00000000'
  'x64\changed.exe|0x80096010'     # TRUST_E_BAD_DIGEST
  'x64\plus.exe|0x800B0100'
  'x64\plus_signed.exe|0x00000000'
  'x64\gap.exe|0x00000000'
  'x64\gap_changed.exe|0x80096010'  # the gap is covered
)
for case in "${answers[@]}"; do
  expect "WinVerifyTrust's answer for ${case%%|*}" \
    "$(field trust "${case%%|*}" 3)" "${case#*|}"
done

# --- The findings --------------------------------------------------------------

expected_findings='patch_unsigned x64\corefix.exe
patch_signature_not_verified x64\changed.exe
patch_signature_damaged x64\cut.exe
patch_signature_not_verified x64\gap_changed.exe
patch_unsigned x64\plus.exe
patch_not_an_image Common\readme.exe'
expect "the findings" \
  "$(awk -F'\t' '$1 == "finding" { print $2 " " $3 }' "$WORK/verify_trust.out")" \
  "$expected_findings"
message=$(field finding patch_signature_not_verified 4)
[[ "$message" == *"Windows answers 0x80096010 TRUST_E_BAD_DIGEST: the file was changed after it was signed"* ]] &&
  pass "the changed copy's finding gives Windows' answer" ||
  fail "the changed copy's finding: $message"
message=$(field finding patch_signature_damaged 4)
[[ "$message" == *"passes the end of the file, $((size - 100)) bytes long"* ]] &&
  pass "the cut copy's finding gives its size" ||
  fail "the cut copy's finding: $message"

# --- The plan --------------------------------------------------------------------

# PatchPreview.exe itself, live over the same package: the same findings,
# each counted by --check.
cp "$(dirname "$PATCHLAUNCHER_EXE")/PatchPreview.exe" "$PACKAGE/"
set +e
timeout 120 wine "$PACKAGE/PatchPreview.exe" --json --check </dev/null \
  2>"$WORK/preview.err" | tr -d '\r' >"$WORK/plan.json"
check_status=${PIPESTATUS[0]}
set -e
expect "--check with unsigned and untrusted patches" "$check_status" 1
expect "the plan's signature findings" "$(/usr/bin/python3 -c '
import json, sys
plan = json.load(open(sys.argv[1], encoding="utf-8"))
for f in plan["findings"]:
    if f["code"].startswith("patch_"):
        print(f["code"], f["path"])
' "$WORK/plan.json")" "$expected_findings"

# --trust is the Linux preview's own check: Windows' trust judges here, and
# PatchPreview.exe says so rather than trust nothing or everything.
cp ca.crt "$PACKAGE/ca.pem"
set +e
timeout 120 wine "$PACKAGE/PatchPreview.exe" --check --trust \
  "$(winpath "$PACKAGE/ca.pem")" </dev/null >"$WORK/trust.out" 2>&1
trust_status=$?
set -e
expect "--trust on Windows" "$trust_status" 2
grep -q "Windows' own trust judges signatures" "$WORK/trust.out" &&
  pass "it says that Windows' trust judges" ||
  fail "--trust on Windows: $(cat "$WORK/trust.out")"
