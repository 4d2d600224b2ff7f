#!/usr/bin/env bash
# The signed release that the tests judge, built once from the working tree
# as it stands (uncommitted changes too), so that every test of it runs the
# programs of the sources beside it: a throwaway CA and a time-stamping
# server on the loopback, and the release of a copy of the tree, signed and
# timestamped, in SIGNED_DIR. WORK keeps what release.signing reads: the
# copy (src), the CA and the signer's key, and the signing time (epoch).
# ctest sets SOURCE_DIR, WORK and SIGNED_DIR.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
: "${SIGNED_DIR:?}"
rm -rf "$SIGNED_DIR"
cd "$WORK"

tsa_pid=""
test_cleanup() { [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true; }

. "$here/../throwaway_pki.sh"
throwaway_tsa
copy_tree src

# The signing time comes from SOURCE_DATE_EPOCH; the timestamp from the
# server.
date +%s >epoch
SOURCE_DATE_EPOCH=$(cat epoch) src/scripts/release --source src \
  --pkcs12 signer.p12 --password-file password --ca-file ca.crt \
  --timestamp "$tsa_url" --out "$SIGNED_DIR" >signed.log 2>&1 ||
  { cat signed.log >&2; exit 1; }
grep -qF "release of the tree in $(cd src && pwd), signed with signer.p12" signed.log &&
  pass "the signed release of the working tree is in $SIGNED_DIR" ||
  { fail "the release says it is of another tree:"; cat signed.log >&2; }
