# Shared by the tests of the Linux patchpreview on real packages: the checks
# and verdict (tests/harness.sh), a scratch folder, the throwaway PKI with a
# time-stamping authority on the loopback, signing with osslsigncode, and
# patchpreview's run and its JSON read.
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

# json CODE: Python CODE run over out.txt's JSON document, as d.
json() { /usr/bin/python3 -c "import json,sys; d=json.load(open('out.txt')); $1"; }
