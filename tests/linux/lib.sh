# Shared by the tests of the Linux patchpreview on real packages: the checks
# and verdict (tests/harness.sh), a scratch folder, the throwaway PKI with a
# time-stamping authority on the loopback, and signing with osslsigncode.
# ctest sets PATCHPREVIEW, PROGRAMS (the Windows test programs, whose
# patch.exe is the program signed) and WORK.
set -euo pipefail
: "${PATCHPREVIEW:?}" "${PROGRAMS:?}" "${WORK:?}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../harness.sh"
. "$here/../throwaway_pki.sh"
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

tsa_pid=""
test_cleanup() { [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true; }

# The CA, its code signer (signer.p12) and its time-stamping authority,
# served on the loopback at $tsa_url.
start_pki() {
  throwaway_pki "[tsa_cert]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $WORK/tsa.serial
signer_cert = $WORK/tsa.crt
signer_key = $WORK/tsa.key
certs = $WORK/ca.crt
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
"
  leaf tsa "Throwaway Test Time Stamps" tsa_cert 3
  echo 01 >tsa.serial
  /usr/bin/python3 "$here/../release/tsa_server.py" pki.cnf tsa.port &
  tsa_pid=$!
  for _ in $(seq 100); do [ -s tsa.port ] && break; sleep 0.1; done
  [ -s tsa.port ] || { echo "the time-stamping server did not start" >&2; exit 1; }
  tsa_url=http://127.0.0.1:$(cat tsa.port)/
}

# sign KEY.p12 IN OUT [osslsigncode options...]: a signed copy.
sign() {
  local key=$1 in=$2 out=$3
  shift 3
  quiet osslsigncode sign -pkcs12 "$key" -readpass password -h sha256 \
    -n "Test patch" "$@" -in "$in" -out "$out"
}

# preview ARGS...: patchpreview's output in out.txt, its status in status.
preview() {
  set +e
  "$PATCHPREVIEW" "$@" >out.txt 2>&1
  status=$?
  set -e
}
