#!/usr/bin/env bash
# The Linux preview's own Authenticode check, on programs signed here with
# openssl and osslsigncode: a package signed by the test CA passes --check
# --trust CA; a byte changed in the code or in the certificate table, bytes
# added after the signature, a stranger's signer, an expired signer without
# a timestamp (or timestamped after it expired) and a cut table are findings
# that name the patch; an expired signer timestamped while it was valid (an
# RFC 3161 token or the older countersignature), and a nested signature,
# pass; without --trust the digests are still checked.
. "$(dirname "$0")/lib.sh"
throwaway_tsa
patch=$PROGRAMS/patch.exe

# A CA database, for certificates whose validity is given to the second.
cat >ca.cnf <<'CNF'
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = .
serial = ca.serial
default_md = sha256
policy = any
[any]
commonName = supplied
CNF
: >index.txt
echo 10 >ca.serial
# dated NAME START END: a code-signing certificate of the CA, valid from
# START to END (YYYYMMDDHHMMSSZ), in NAME.p12.
dated() {
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=$1"
  quiet openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key \
    -in "$1.csr" -out "$1.crt" -startdate "$2" -enddate "$3" \
    -extfile pki.cnf -extensions signer -notext
  quiet openssl pkcs12 -export -inkey "$1.key" -in "$1.crt" -certfile ca.crt \
    -passout file:password -out "$1.p12"
}
utc() { date -u -d "$1" +%Y%m%d%H%M%SZ; }
dated expired "$(utc '-2 days')" "$(utc '-1 day')"
# A signer that expires seconds after it has signed, timestamped while
# valid: an RFC 3161 token, and the older countersignature. On a busy
# machine signing may take longer than the signer lives: then the window
# grows, so that both signatures fall inside it.
for window in 6 20 60; do
  brief_end=$(($(date +%s) + window))
  dated "brief$window" "$(utc '-1 day')" "$(utc "@$brief_end")"
  cp "brief$window.p12" brief.p12
  sign brief.p12 "$patch" brief.exe -ts "$tsa_url"
  sign brief.p12 "$patch" brief_legacy.exe -t "$tsa_url"
  [ "$(date +%s)" -lt "$brief_end" ] && break
done
# A stranger's own certificate, trusted by nobody here.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Stranger" \
  -addext keyUsage=critical,digitalSignature \
  -addext extendedKeyUsage=codeSigning -keyout stranger.key -out stranger.crt
quiet openssl pkcs12 -export -inkey stranger.key -in stranger.crt \
  -passout file:password -out stranger.p12

# --- A clean package ---------------------------------------------------------

mkdir -p pkg/x64/deep pkg/x86 pkg/Common
sign signer.p12 "$patch" pkg/PatchLauncher.exe -ts "$tsa_url"
sign signer.p12 "$patch" pkg/x64/corefix.exe -ts "$tsa_url"
sign signer.p12 "$patch" pkg/x64/deep/lumbrel_fix.exe
sign signer.p12 "$patch" pkg/x86/corefix.exe -ts "$tsa_url"
# A nested signature: SHA-1 first, SHA-256 nested in it.
quiet osslsigncode sign -pkcs12 signer.p12 -readpass password -h sha1 \
  -in "$patch" -out sha1.exe
quiet osslsigncode sign -nest -pkcs12 signer.p12 -readpass password \
  -h sha256 -in sha1.exe -out pkg/Common/nested.exe

preview --check --trust ca.crt pkg
expect "a package signed by the CA, --check --trust" "$status" 0
grep -q '^0 findings$' out.txt && pass "0 findings" || { fail "findings:"; cat out.txt >&2; }
preview --check --trust ca.crt --json pkg
expect "the verdicts of each signature" "$(json '
for r in d["signatures"]:
    for s in r["signatures"]:
        print(r["path"], s["digest_algorithm"], s["digest"]["verdict"], s["chain"]["verdict"], s["timestamp"]["verdict"])
' | sort)" "$(printf '%s\n' \
  'Common\nested.exe SHA-1 intact trusted absent' \
  'Common\nested.exe SHA-256 intact trusted absent' \
  'PatchLauncher.exe SHA-256 intact trusted verified' \
  'x64\corefix.exe SHA-256 intact trusted verified' \
  'x64\deep\lumbrel_fix.exe SHA-256 intact trusted absent' \
  'x86\corefix.exe SHA-256 intact trusted verified' | sort)"
expect "the anchor reached" "$(json 'print(d["signatures"][0]["signatures"][0]["chain"]["detail"])')" \
  "Throwaway Test CA"

# Without --trust the digests are checked, the chains are not: a note.
preview --check pkg
expect "without --trust" "$status" 0
grep -q "whom they lead to was not checked: give --trust FILE" out.txt &&
  pass "the note asks for --trust" || { fail "no note:"; cat out.txt >&2; }
grep -q "chain      not checked: give --trust" out.txt &&
  pass "each chain: not checked" || fail "the chains' verdict"

# --- Each fault in a package of its own ------------------------------------

# fault NAME: pkg-NAME, the clean package with its x64\corefix.exe as
# made by the caller (in NAME.exe).
fault() {
  rm -rf "pkg-$1" && cp -r pkg "pkg-$1" && cp "$1.exe" "pkg-$1/x64/corefix.exe"
}
size=$(stat -c %s pkg/x64/deep/lumbrel_fix.exe)
cp pkg/x64/deep/lumbrel_fix.exe code.exe
printf '\x5a' | dd of=code.exe bs=1 seek=$((0x1000)) conv=notrunc status=none
# The signature's last byte (no timestamp follows it): its value.
cp pkg/x64/deep/lumbrel_fix.exe table.exe
last=$(/usr/bin/python3 -c '
import struct, sys
b = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", b, 0x3C)[0]
off, size = struct.unpack_from("<II", b, pe + 24 + 96 + 32)
der = b[off + 8:]
n = der[1] & 0x7F
print(off + 8 + 2 + n + int.from_bytes(der[2:2 + n], "big") - 1)' table.exe)
printf '\x00' | dd of=table.exe bs=1 seek="$last" conv=notrunc status=none
cmp -s table.exe pkg/x64/deep/lumbrel_fix.exe && fail "the table was not changed"
# Bytes added in the table after the signature: its size and the entry's
# length say so, as an appending tool writes them.
/usr/bin/python3 -c '
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", b, 0x3C)[0]
entry = pe + 24 + 96 + 32
off, size = struct.unpack_from("<II", b, entry)
struct.pack_into("<II", b, entry, off, size + 16)
struct.pack_into("<I", b, off, struct.unpack_from("<I", b, off)[0] + 16)
open(sys.argv[2], "wb").write(bytes(b) + b"hidden payload!!")' \
  pkg/x64/deep/lumbrel_fix.exe appended.exe
sign stranger.p12 "$patch" stranger.exe
sign expired.p12 "$patch" expired.exe
sign expired.p12 "$patch" expired_ts.exe -ts "$tsa_url"
head -c $((size - 100)) pkg/x64/deep/lumbrel_fix.exe >cut.exe
# A gap between two sections, signed: intact as signed, and a byte of the
# gap changed is tampering, as Windows (Wine) judges it.
gap_at=$(/usr/bin/python3 "$here/../gap_image.py" "$patch" gap_image.exe)
sign signer.p12 gap_image.exe gap.exe
cp gap.exe gap_changed.exe
printf '\x77' | dd of=gap_changed.exe bs=1 seek="$gap_at" conv=notrunc status=none

# Each case: NAME|the finding's code|a part of its message.
cases=(
  "code|signature_tampered|the file was changed after it was signed: its SHA-256 digest is not the signed one"
  "table|signature_tampered|its signature does not verify with its signer's key"
  "appended|signature_tampered|bytes of its certificate table follow the signature, which no signature covers"
  "stranger|signature_untrusted|its signature, by Stranger, does not lead to a certificate that --trust names: self-signed certificate"
  "expired|signature_untrusted|certificate has expired"
  "expired_ts|signature_untrusted|certificate has expired"
  "cut|patch_signature_damaged|passes the end of the file"
  "gap_changed|signature_tampered|the file was changed after it was signed"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name code words <<<"$case"
  fault "$name"
  preview --check --trust ca.crt --json "pkg-$name"
  got=$(json 'print("\n".join(f["code"] + " " + f["path"] for f in d["findings"]))')
  message=$(json 'print("\n".join(f["message"] for f in d["findings"]))')
  if [ "$status" -eq 1 ] && [ "$got" == "$code x64\\corefix.exe" ] &&
    [[ "$message" == *"$words"* ]]; then
    pass "$name: $code names the patch"
  else
    fail "$name: status $status, findings: $got"
    echo "$message" >&2
  fi
done
fault gap
preview --check --trust ca.crt pkg-gap
expect "a gap between sections, as signed" "$status" 0

# Tampering is a finding without --trust too.
fault code
preview --check pkg-code
expect "a changed byte without --trust" "$status" 1
grep -q "^  signature_tampered  x64\\\\corefix.exe" out.txt &&
  pass "tampering named without --trust" || { fail "without --trust:"; cat out.txt >&2; }

# An expired signer timestamped while it was valid (a token, or the older
# countersignature): trusted, at its time.
while [ "$(date +%s)" -le $((brief_end + 1)) ]; do sleep 1; done
for name in brief brief_legacy; do
  fault "$name"
  preview --check --trust ca.crt --json "pkg-$name"
  expect "$name: expired since, timestamped while valid" "$status" 0
  expect "$name: its verdicts" "$(json '
s = [r for r in d["signatures"] if r["path"] == "x64\\corefix.exe"][0]["signatures"][0]
print(s["chain"]["verdict"], s["timestamp"]["verdict"])')" "trusted verified"
done
# Without a timestamp, the same certificate has expired.
sign brief.p12 "$patch" brief_untimed.exe
fault brief_untimed
preview --check --trust ca.crt pkg-brief_untimed
expect "the same signer now, without a timestamp" "$status" 1

# --- The trust file ---------------------------------------------------------

echo "no certificate" >none.pem
preview --check --trust none.pem pkg
expect "a --trust file without a certificate" "$status" 2
grep -q "none.pem: it holds no PEM certificate" out.txt && pass "said why" ||
  { fail "the refusal:"; cat out.txt >&2; }
# The signer itself as the anchor is enough.
preview --check --trust signer.crt pkg
expect "the signer itself as the anchor" "$status" 0
