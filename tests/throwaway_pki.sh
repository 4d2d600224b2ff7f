# Shared by the tests that sign programs: a throwaway CA and a code-signing
# certificate of it, made in the current folder. throwaway_pki [EXTRA]
# writes pki.cnf (with EXTRA, more sections, after its own), ca.crt and
# ca.key, signer.crt and signer.key, the file "password" and signer.p12,
# the signer's key and chain under that password. leaf makes more
# certificates of the CA; throwaway_tsa makes them with a time-stamping
# authority of the CA and serves it on the loopback.

# quiet COMMAND...: runs it silently; if it fails, shows what it said and
# stops.
quiet() {
  local out
  # The first run's own words: a second run could fail otherwise (a file it
  # would not overwrite, a server's answer that differs).
  out=$("$@" 2>&1) || {
    printf '%s\n' "$out" >&2
    exit 1
  }
}

# leaf NAME SUBJECT EXTENSIONS SERIAL: a key and a certificate of the CA.
leaf() {
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=$2"
  quiet openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -set_serial "$4" \
    -days 2 -extfile pki.cnf -extensions "$3" -out "$1.crt"
}

throwaway_pki() {
  {
    cat <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Throwaway Test CA
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
    printf '%s' "${1:-}"
  } >pki.cnf
  quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt \
    -days 2 -config pki.cnf -extensions ca
  leaf signer "Throwaway Test Signer" signer 2
  echo "a throwaway password" >password
  quiet openssl pkcs12 -export -inkey signer.key -in signer.crt -certfile ca.crt \
    -passout file:password -out signer.p12
}

# throwaway_tsa: throwaway_pki with a time-stamping authority of the CA
# (tsa.crt, tsa.key), which tests/release/tsa_server.py serves on the
# loopback, for at most 10 minutes: its URL in tsa_url, its pid in tsa_pid.
throwaway_tsa() {
  local dir=$PWD
  throwaway_pki "[tsa_cert]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $dir/tsa.serial
signer_cert = $dir/tsa.crt
signer_key = $dir/tsa.key
certs = $dir/ca.crt
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
"
  leaf tsa "Throwaway Test Time Stamps" tsa_cert 3
  echo 01 >tsa.serial
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/release/tsa_server.py" \
    pki.cnf tsa.port &
  tsa_pid=$!
  for _ in $(seq 100); do [ -s tsa.port ] && break; sleep 0.1; done
  [ -s tsa.port ] || { echo "the time-stamping server did not start" >&2; exit 1; }
  tsa_url=http://127.0.0.1:$(cat tsa.port)/
}
