#!/usr/bin/env bash
# The signed release that release.build_signed made of the working tree,
# with a throwaway CA and a time-stamping server on the loopback, verifies
# against that CA, with its timestamp, and one changed byte fails it; a bad
# key file, a wrong password or a signature that does not verify stops the
# release and leaves its output folder as it was; --check accepts the signed
# release and rejects one built from a changed source. Every release here is
# of the fixture's copy of the tree. ctest sets SOURCE_DIR, WORK, SIGNED_DIR
# and SIGNED_WORK, the fixture's folder (see build_signed.sh).
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
: "${SIGNED_DIR:?}" "${SIGNED_WORK:?}"
source=$SIGNED_WORK/src
release=$source/scripts/release
cd "$WORK"
cp "$SIGNED_WORK"/{ca.crt,signer.crt,signer.p12,password} .

background=()
test_cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
}

echo "not the password" >wrong-password
head -c 2048 signer.crt >not-a-key.p12

# A release from a source whose warning text differs by one word, built
# while the rest runs.
cp -a "$source" changed-src
sed -i 's/Veltrane is still running/Veltrane is yet running/' \
  changed-src/launcher/patch_launcher.cpp
grep -q "Veltrane is yet running" changed-src/launcher/patch_launcher.cpp ||
  fail "the copy's warning text was not changed"
changed-src/scripts/release --source changed-src --pkcs12 signer.p12 \
  --password-file password --ca-file ca.crt --out changed >changed.log 2>&1 &
background+=($!)

# --- Releases that must not happen ------------------------------------------

# Each case: what the message says | the arguments. The output folder holds
# an old release before, and the same after.
refusals=(
  "not a PKCS#12 key file|--pkcs12 not-a-key.p12 --password-file password"
  "wrong password|--pkcs12 signer.p12 --password-file wrong-password"
  "cannot read the password file|--pkcs12 signer.p12 --password-file missing"
  "does not verify|--pkcs12 signer.p12 --password-file password"
)
for case in "${refusals[@]}"; do
  message=${case%%|*}
  read -r -a args <<<"${case#*|}"
  rm -rf refused && mkdir refused && echo old >refused/PatchLauncher.exe
  set +e
  "$release" --source "$source" "${args[@]}" --out refused \
    >refused.out 2>refused.err
  status=$?
  set -e
  if [ "$status" -ne 0 ] && grep -q "$message" refused.err &&
    [ "$(ls refused)" == PatchLauncher.exe ] &&
    [ "$(cat refused/PatchLauncher.exe)" == old ]; then
    pass "refused, old release kept: $message"
  else
    fail "expected a refusal ($message), got status $status:"
    cat refused.err >&2
    ls -l refused >&2
  fi
done

# A folder that holds more than a release is not replaced.
rm -rf notes && mkdir notes && echo mine >notes/todo.txt
if "$release" --source "$source" --out notes >refused.out 2>refused.err; then
  fail "a folder of other files was replaced"
elif grep -q "which no release wrote" refused.err && [ "$(cat notes/todo.txt)" == mine ]; then
  pass "a folder of other files is left alone"
else
  fail "a folder of other files: $(cat refused.err)"
fi

# --- The signed release -----------------------------------------------------

epoch=$(cat "$SIGNED_WORK/epoch")
signed=$SIGNED_DIR/PatchLauncher.exe
(cd "$SIGNED_DIR" && sha256sum --quiet -c SHA256SUMS) &&
  pass "SHA256SUMS matches the signed programs" || fail "SHA256SUMS"

# verify FILE: osslsigncode's verdict with the throwaway CA, in verify.log.
verify() {
  osslsigncode verify -CAfile ca.crt -TSA-CAfile ca.crt -in "$1" >verify.log 2>&1
}
if verify "$signed" && grep -q '^Succeeded' verify.log &&
  grep -q 'Timestamp Server Signature verification: ok' verify.log &&
  grep -q 'Text description: Veltrane Kesmar 21 Patch Launcher' verify.log &&
  grep -q "Signing time: $(date -u -d "@$epoch" '+%b %e %H:%M:%S %Y') GMT" verify.log
then
  pass "the signed release verifies, with its timestamp, description and time"
else
  fail "the signed release does not verify:"
  cat verify.log >&2
fi
# One byte of the code changed: the digest no longer matches.
cp "$signed" flipped.exe
printf '\x5a' | dd of=flipped.exe bs=1 seek=$((0x1000)) conv=notrunc status=none
cmp -s flipped.exe "$signed" && fail "the byte was not changed"
if verify flipped.exe; then
  fail "a changed byte still verifies"
else
  grep -q MISMATCH verify.log && pass "one changed byte fails the signature" ||
    { fail "a changed byte fails, but not on the digest:"; cat verify.log >&2; }
fi

# --- Checking a release against the source ----------------------------------

# One rebuild checks them all: the signed release, one built from the
# changed source and one with a flipped byte.
wait "${background[0]}" || { cat changed.log >&2; exit 1; }
background=()
set +e
"$release" --source "$source" --check "$signed" changed/PatchLauncher.exe \
  flipped.exe >check.out 2>check.err
status=$?
set -e
if grep -q "^$signed: OK" check.out; then
  pass "--check accepts the signed release"
else
  fail "--check did not accept the signed release:"
  cat check.out check.err >&2
fi
for file in changed/PatchLauncher.exe flipped.exe; do
  grep -q "^$file: DIFFERS" check.out && pass "--check rejects $file" ||
    fail "--check did not reject $file"
done
[ "$status" -eq 1 ] && pass "--check exits 1 on a mismatch" ||
  { fail "--check exited $status on a mismatch"; cat check.out check.err >&2; }
